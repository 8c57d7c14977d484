// The Windows services the program takes beyond plain window calls.
#pragma once

#include <windows.h>

// Registers the trackbar class, which the sliders need.
void InitTrackbarControls();
// Asks for the notices of HID devices coming and going, beyond the ones that every top-level
// window gets; null when the system gives none.
HDEVNOTIFY WatchDevices(HWND window);
void StopWatchingDevices(HDEVNOTIFY notification);
// A message box with no owner, as MessageBoxW shows it, whose news the program may find out of
// date while it is open: WithdrawBoxes then closes it as if OK had been pressed.
int ShowWithdrawableBox(const wchar_t* text, const wchar_t* caption, UINT style);
bool WithdrawableBoxOpen();
// Closes every withdrawable box still open, the boxes of nested cycles too.
void WithdrawBoxes();
// The program's version as its version resource gives it, "1.2.3"; false when it has none.
bool ReadProgramVersion(HINSTANCE instance, wchar_t* text, size_t size);
// Waits the given time, also where the system timer ticks coarsely.
void Pause(DWORD milliseconds);
