#include "input/condition_effects.h"

#include "input/game_controllers.h"
#include "sim/coupling.h"
#include "state/controller_state.h"

#include <algorithm>

namespace {

constexpr LONG FullStrength = 10000;
constexpr DWORD UpdateFlags = DIEP_TYPESPECIFICPARAMS | DIEP_START;
// A change the coupling alone makes replaces the block and leaves the effect playing.
constexpr DWORD CouplingFlags = DIEP_TYPESPECIFICPARAMS;
// The two-axis sine's polar directions, clockwise from Y's far end: along Y, or along X.
constexpr LONG AlongY = 0;
constexpr LONG AlongX = 9000;
// Swap Axis turns the sine as it moves the spring's centre: an update that restarts it.
constexpr DWORD TurnFlags = DIEP_DIRECTION | DIEP_START;

// What the spring and the shake last received, so that the coupling sends only changes.
struct SentStrengths {
    LONG spring;
    LONG shake;
    Cue shakeCue; // whose period the sine plays
    LONG damper;
    LONG friction;
    // The sine was made or turned for the axes swapped: it shakes along X.
    bool shakeSwapped;
    // The coupling has sent since its switch-on: it goes on until its last change is out.
    bool following;
};

SentStrengths sent;

// The effect record with the lists and the block it points to, built afresh for every call.
struct EffectParameters {
    DWORD axes[2];
    LONG directions[2];
    ConditionPair conditions;
    DIEFFECT effect;
};

// The effect record, the same for every effect of the program but for the coordinates of its
// direction, its axes and its block.
void FillEffectRecord(DIEFFECT& effect, DWORD coordinates, DWORD axisCount, DWORD (&axes)[2],
                      LONG (&directions)[2], DWORD blockSize, void* block) {
    effect.dwSize = sizeof(DIEFFECT);
    effect.dwFlags = coordinates | DIEFF_OBJECTOFFSETS;
    effect.dwDuration = INFINITE;
    effect.dwSamplePeriod = 0;
    effect.dwGain = DI_FFNOMINALMAX;
    effect.dwTriggerButton = DIEB_NOTRIGGER;
    effect.dwTriggerRepeatInterval = 0;
    effect.cAxes = axisCount;
    effect.rgdwAxes = axes;
    effect.rglDirection = directions;
    effect.lpEnvelope = nullptr;
    effect.cbTypeSpecificParams = blockSize;
    effect.lpvTypeSpecificParams = block;
    effect.dwStartDelay = 0;
}

// Fills the whole record the same way for creation and for every update. A strength outside
// 0 to 10000, which only a hand-edited settings file brings, would push the stick away from the
// centre or past full force, so the block carries it clamped.
void FillEffectParameters(EffectParameters& p, LONG strength, LONG offsetX, LONG offsetY) {
    p = {};
    p.axes[0] = DIJOFS_X;
    p.axes[1] = DIJOFS_Y;
    const LONG coefficient = std::clamp<LONG>(strength, 0, FullStrength);
    const LONG offsets[2] = {offsetX, offsetY};
    for (int i = 0; i < 2; ++i) {
        DICONDITION& condition = p.conditions.axis[i];
        condition.lOffset = offsets[i];
        condition.lPositiveCoefficient = coefficient;
        condition.lNegativeCoefficient = coefficient;
        condition.dwPositiveSaturation = static_cast<DWORD>(coefficient);
        condition.dwNegativeSaturation = static_cast<DWORD>(coefficient);
        condition.lDeadBand = 0;
    }

    // A stick with one actuator takes one condition, and refuses a block of two.
    FillEffectRecord(p.effect, DIEFF_CARTESIAN, inputContext.ffAxisCount, p.axes, p.directions,
                     inputContext.ffAxisCount * sizeof(DICONDITION), &p.conditions);
}

// The spring's centre: with the axes swapped, X takes the Y trim and Y the negated X trim.
void FillSpringParameters(EffectParameters& p, LONG strength) {
    const ControllerState& state = controllerState;
    if (state.live.swapAxes) {
        FillEffectParameters(p, strength, state.trimY, -state.trimX);
    } else {
        FillEffectParameters(p, strength, state.trimX, state.trimY);
    }
}

void ReleaseEffect(IDirectInputEffect*& effect) {
    if (effect != nullptr) {
        effect->Release();
        effect = nullptr;
    }
}

// Creates one effect and starts it; a handle may stay null after a success. The spring starts at
// the trim point: the centre after "&Init DirectInput", where the stick was trimmed when it
// comes back by itself or the forces move to another stick.
HRESULT CreateAndStart(REFGUID kind, LONG strength, IDirectInputEffect** handle) {
    EffectParameters p;
    if (IsEqualGUID(kind, GUID_Spring)) {
        FillSpringParameters(p, strength);
        sent.spring = strength;
    } else {
        FillEffectParameters(p, strength, 0, 0);
    }
    const HRESULT created = inputContext.ffDevice->CreateEffect(kind, &p.effect, handle, nullptr);
    if (FAILED(created)) {
        *handle = nullptr;
        return created;
    }
    if (*handle != nullptr) {
        (*handle)->Start(1, 0);
    }
    return created;
}

// A damper or a friction the stick lacks stays absent and is marked missing.
void CreateUnlessMissing(REFGUID kind, LONG strength, IDirectInputEffect** handle,
                         MissingEffect missing) {
    if (FAILED(CreateAndStart(kind, strength, handle)) || *handle == nullptr) {
        inputContext.missingEffects |= missing;
    }
}

struct ShakeParameters {
    DWORD axes[2];
    LONG directions[2];
    DIPERIODIC periodic;
    DIEFFECT effect;
};

bool AxesSwapped() {
    return controllerState.live.swapAxes != 0;
}

// The sine record for the shake, on the pitch axis: Y, or X with the axes swapped. A one-axis
// effect's direction says nothing, and Wine's force-feedback layer sends one as 90 degrees, along
// X; so on a stick with two actuators the sine lies on both axes and its polar direction names
// the pitch axis. A stick with one actuator takes the one-axis sine on the pitch axis.
// The period is the cue's whose magnitude it carries.
void FillShakeParameters(ShakeParameters& p, LONG magnitude, Cue cue) {
    p = {};
    p.periodic.dwMagnitude = static_cast<DWORD>(std::clamp<LONG>(magnitude, 0, FullStrength));
    p.periodic.lOffset = 0;
    p.periodic.dwPhase = 0;
    p.periodic.dwPeriod = CuePeriod(cue);

    if (inputContext.ffAxisCount < 2) {
        p.axes[0] = AxesSwapped() ? DIJOFS_X : DIJOFS_Y;
        FillEffectRecord(p.effect, DIEFF_CARTESIAN, 1, p.axes, p.directions, sizeof(DIPERIODIC),
                         &p.periodic);
        return;
    }
    p.axes[0] = DIJOFS_X;
    p.axes[1] = DIJOFS_Y;
    p.directions[0] = AxesSwapped() ? AlongX : AlongY;
    FillEffectRecord(p.effect, DIEFF_POLAR, 2, p.axes, p.directions, sizeof(DIPERIODIC),
                     &p.periodic);
}

// A stick that cannot play a sine keeps the spring's coupling; the tooltip tells.
void CreateShake() {
    ShakeParameters p;
    FillShakeParameters(p, couplingState.shakeMagnitude, couplingState.shakePlaying);
    const HRESULT created = inputContext.ffDevice->CreateEffect(GUID_Sine, &p.effect,
                                                                &inputContext.shakeEffect, nullptr);
    if (FAILED(created) || inputContext.shakeEffect == nullptr) {
        inputContext.shakeEffect = nullptr;
        inputContext.shakeMissing = true;
        return;
    }
    sent.shake = static_cast<LONG>(p.periodic.dwMagnitude);
    sent.shakeCue = couplingState.shakePlaying;
    sent.shakeSwapped = AxesSwapped();
    inputContext.shakeEffect->Start(1, 0);
}

// The sine was started at its creation, so it is stopped before its release.
void ReleaseShake() {
    inputContext.shakeEffect->Stop();
    ReleaseEffect(inputContext.shakeEffect);
}

// Swap Axis moves the sine to the other axis. The two-axis sine turns; the one-axis sine, whose
// axis is fixed when it is made, is made again on the other one, and so is a sine that would
// not turn.
void TurnShake() {
    if (inputContext.shakeEffect == nullptr || sent.shakeSwapped == AxesSwapped()) {
        return;
    }
    if (inputContext.ffAxisCount >= 2) {
        ShakeParameters p;
        FillShakeParameters(p, sent.shake, sent.shakeCue);
        if (SUCCEEDED(inputContext.shakeEffect->SetParameters(&p.effect, TurnFlags))) {
            sent.shakeSwapped = AxesSwapped();
            return;
        }
    }
    ReleaseShake();
    CreateShake();
}

// A value counts as sent only once the stick took it: a refused one goes out again at the next
// tick.
HRESULT SendSpring(LONG strength, DWORD flags) {
    EffectParameters p;
    FillSpringParameters(p, strength);
    const HRESULT result = inputContext.springEffect->SetParameters(&p.effect, flags);
    if (SUCCEEDED(result)) {
        sent.spring = strength;
    }
    return result;
}

HRESULT SendParameters(IDirectInputEffect* effect, LONG strength, LONG& sentStrength, DWORD flags) {
    EffectParameters p;
    FillEffectParameters(p, strength, 0, 0);
    const HRESULT result = effect->SetParameters(&p.effect, flags);
    if (SUCCEEDED(result)) {
        sentStrength = strength;
    }
    return result;
}

// The slack spring is the trimmer's: its release re-centres at the strength of that moment.
bool SpringBehind() {
    return inputContext.springEffect != nullptr && controllerState.trimArmed &&
           sent.spring != SpringStrengthInForce();
}

bool DamperBehind() {
    return inputContext.damperEffect != nullptr && sent.damper != DamperStrengthInForce();
}

bool FrictionBehind() {
    return inputContext.frictionEffect != nullptr && sent.friction != FrictionStrengthInForce();
}

} // namespace

HRESULT CreateConditionEffects() {
    inputContext.missingEffects = 0;
    if (inputContext.ffAxisCount == 0) {
        return DIERR_UNSUPPORTED;
    }
    sent.damper = DamperStrengthInForce();
    CreateUnlessMissing(GUID_Damper, sent.damper, &inputContext.damperEffect, MissingDamper);
    sent.friction = FrictionStrengthInForce();
    CreateUnlessMissing(GUID_Friction, sent.friction, &inputContext.frictionEffect,
                        MissingFriction);
    const HRESULT spring =
        CreateAndStart(GUID_Spring, SpringStrengthInForce(), &inputContext.springEffect);
    if (FAILED(spring)) {
        return spring;
    }
    if (inputContext.springEffect == nullptr) {
        return E_FAIL;
    }
    // Another stick may play the sine that this one could not.
    inputContext.shakeMissing = false;
    if (couplingState.engaged) {
        CreateShake();
    }
    return S_OK;
}

HRESULT ApplyConditionSettings() {
    UpdateSpring();
    TurnShake();
    if (inputContext.frictionEffect != nullptr) {
        SendParameters(inputContext.frictionEffect, FrictionStrengthInForce(), sent.friction,
                       UpdateFlags);
    }
    if (inputContext.damperEffect == nullptr) {
        return S_OK;
    }
    return SendParameters(inputContext.damperEffect, DamperStrengthInForce(), sent.damper,
                          UpdateFlags);
}

HRESULT UpdateSpring() {
    if (inputContext.springEffect == nullptr) {
        return -1;
    }
    return SendSpring(SpringStrengthInForce(), UpdateFlags);
}

void SlackenSpring() {
    if (inputContext.springEffect == nullptr) {
        return;
    }
    SendSpring(SlackSpringStrength, UpdateFlags);
}

void ApplyCoupling() {
    const CouplingState& coupling = couplingState;
    if (!coupling.engaged && !sent.following) {
        return;
    }
    if (coupling.engaged && inputContext.shakeEffect == nullptr && !inputContext.shakeMissing &&
        inputContext.springEffect != nullptr) {
        CreateShake();
    }
    if (SpringBehind()) {
        SendSpring(SpringStrengthInForce(), CouplingFlags);
    }
    if (DamperBehind()) {
        SendParameters(inputContext.damperEffect, DamperStrengthInForce(), sent.damper,
                       CouplingFlags);
    }
    if (FrictionBehind()) {
        SendParameters(inputContext.frictionEffect, FrictionStrengthInForce(), sent.friction,
                       CouplingFlags);
    }
    // The period and the magnitude go out together: the coupling changes the period only at a
    // magnitude small enough for the jump not to be felt.
    if (inputContext.shakeEffect != nullptr &&
        (sent.shake != coupling.shakeMagnitude || sent.shakeCue != coupling.shakePlaying)) {
        ShakeParameters p;
        FillShakeParameters(p, coupling.shakeMagnitude, coupling.shakePlaying);
        if (SUCCEEDED(inputContext.shakeEffect->SetParameters(&p.effect, CouplingFlags))) {
            sent.shake = static_cast<LONG>(p.periodic.dwMagnitude);
            sent.shakeCue = coupling.shakePlaying;
        }
    }
    // Back at the pilot's own, the coupling still sends what the stick refused at the last step;
    // the sine goes anyway.
    sent.following = coupling.engaged || SpringBehind() || DamperBehind() || FrictionBehind();
    if (!coupling.engaged && inputContext.shakeEffect != nullptr) {
        ReleaseShake();
    }
}

void StartEffects() {
    for (IDirectInputEffect* effect : {inputContext.springEffect, inputContext.damperEffect,
                                       inputContext.frictionEffect, inputContext.shakeEffect}) {
        if (effect != nullptr) {
            effect->Start(1, 0);
        }
    }
}

void StopEffects() {
    for (IDirectInputEffect* effect : {inputContext.springEffect, inputContext.damperEffect,
                                       inputContext.frictionEffect, inputContext.shakeEffect}) {
        if (effect != nullptr) {
            effect->Stop();
        }
    }
}

void ReleaseEffects() {
    sent = {};
    ReleaseEffect(inputContext.shakeEffect);
    ReleaseEffect(inputContext.springEffect);
    ReleaseEffect(inputContext.damperEffect);
    ReleaseEffect(inputContext.frictionEffect);
    inputContext.missingEffects = 0;
}
