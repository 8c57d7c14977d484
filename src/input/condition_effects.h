// The spring, damper and friction condition effects on the force-feedback device, and the
// coupling's shake beside them.
#pragma once

#include "input/directinput_services.h"

#include <cstdint>

// Two conditions, element 0 for X and element 1 for Y.
struct ConditionPair {
    DICONDITION axis[2];
};
static_assert(sizeof(ConditionPair) == 48);

constexpr LONG SlackSpringStrength = 100;

// The effects a stick may lack while the spring still plays, a bit each in
// InputContext::missingEffects.
enum MissingEffect : uint8_t { MissingDamper = 1, MissingFriction = 2 };

// Creates and starts the damper, the friction and the spring. A damper or a friction that the
// stick refuses stays absent and is marked missing; only a spring that cannot be made fails,
// with its creation's result (E_FAIL when it gave no handle). A stick without a force-feedback
// axis gets none: DIERR_UNSUPPORTED.
HRESULT CreateConditionEffects();
// Sends the settings to the spring, the friction and the damper, and turns the shake's sine to
// the pitch axis that Swap Axis names.
HRESULT ApplyConditionSettings();
HRESULT UpdateSpring();
void SlackenSpring();
// Sends the coupling's changes of this tick: the spring's strength unless the trimmer holds it
// slack, and the sine's magnitude and period; makes the sine at the switch-on and releases it once
// the forces are back to the pilot's own.
void ApplyCoupling();
void StartEffects();
void StopEffects();
void ReleaseEffects();
