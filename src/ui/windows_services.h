// The Windows services the program takes beyond plain window calls.
#pragma once

#include <windows.h>

// Registers the trackbar class, which the sliders need.
void InitTrackbarControls();
// Waits the given time, also where the system timer ticks coarsely.
void Pause(DWORD milliseconds);
