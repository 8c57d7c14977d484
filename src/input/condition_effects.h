// The spring, damper and friction condition effects on the force-feedback device.
#pragma once

#include "input/directinput_services.h"

// Two conditions, element 0 for X and element 1 for Y.
struct ConditionPair {
    DICONDITION axis[2];
};
static_assert(sizeof(ConditionPair) == 48);

constexpr LONG SlackSpringStrength = 100;

HRESULT CreateConditionEffects();
HRESULT ApplyConditionSettings();
HRESULT UpdateSpring();
void SlackenSpring();
void StartEffects();
void StopEffects();
void ReleaseEffects();
