// The spring, damper and friction condition effects on the force-feedback device, and the
// coupling's shudder beside them.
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
// Sends the coupling's changes of this tick: the spring's strength unless the trimmer holds it
// slack, and the shudder's magnitude; makes the sine at the switch-on and releases it once the
// forces are back to the pilot's own.
void ApplyCoupling();
void StartEffects();
void StopEffects();
void ReleaseEffects();
