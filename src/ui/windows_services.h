// The Windows services the program takes beyond plain window calls.
#pragma once

#include <windows.h>
#include <shellapi.h>

// Registers the trackbar class, which the sliders need.
void InitTrackbarControls();
// Asks for the notices of HID devices coming and going, beyond the ones that every top-level
// window gets; null when the system gives none.
HDEVNOTIFY WatchDevices(HWND window);
void StopWatchingDevices(HDEVNOTIFY notification);
// The program's version as its version resource gives it, "1.2.3"; false when it has none.
bool ReadProgramVersion(HINSTANCE instance, wchar_t* text, size_t size);

// Adds, changes or removes a notification-area icon; false when the shell refused.
bool NotifyIcon(DWORD action, NOTIFYICONDATAW& icon);
// One of the module's icons at the size of the notification area.
HICON LoadSmallIcon(HINSTANCE instance, int resource);
// Opens the menu at the point, as a menu of the window: its command reaches the window's
// procedure. Returns when the menu has closed.
void ShowMenuAt(HWND window, HMENU menu, POINT at);
// The mutex that one running Quelna of the session holds; null when it cannot be made.
// `first` is false when another process made it before.
HANDLE ClaimInstance(const wchar_t* name, bool& first);
// Waits up to the time for the mutex that another Quelna held to be left; true when it is ours.
bool AwaitInstance(HANDLE mutex, DWORD milliseconds);
void ReleaseInstance(HANDLE mutex);
// Shows the window, restored if it was minimized, without taking activation from the window
// that has it.
void ShowWithoutActivation(HWND window);
// Hands the text to the window of another process (WM_COPYDATA); false when it did not answer.
bool SendText(HWND window, ULONG_PTR kind, const wchar_t* text);
