// An effect's description as the program fills its own, for tests that make effects on a
// DirectInput device themselves.
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <dinput.h>

// For ever, at full gain, with no trigger, its axes named by their offsets in the data format.
inline DIEFFECT ProgramEffect(DWORD coordinates, DWORD axisCount, DWORD* axes, LONG* directions,
                              DWORD size, void* parameters) {
    DIEFFECT effect{};
    effect.dwSize = sizeof effect;
    effect.dwFlags = coordinates | DIEFF_OBJECTOFFSETS;
    effect.dwDuration = INFINITE;
    effect.dwGain = DI_FFNOMINALMAX;
    effect.dwTriggerButton = DIEB_NOTRIGGER;
    effect.cAxes = axisCount;
    effect.rgdwAxes = axes;
    effect.rglDirection = directions;
    effect.cbTypeSpecificParams = size;
    effect.lpvTypeSpecificParams = parameters;
    return effect;
}
