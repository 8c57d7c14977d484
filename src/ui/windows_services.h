// The Windows services the program takes beyond plain window calls.
#pragma once

#include <windows.h>

// Registers the trackbar class, which the sliders need.
void InitTrackbarControls();
// Asks for the notices of HID devices coming and going, beyond the ones that every top-level
// window gets; null when the system gives none.
HDEVNOTIFY WatchDevices(HWND window);
void StopWatchingDevices(HDEVNOTIFY notification);
// Waits the given time, also where the system timer ticks coarsely.
void Pause(DWORD milliseconds);
