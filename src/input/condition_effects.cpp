#include "input/condition_effects.h"

#include "input/game_controllers.h"
#include "state/controller_state.h"

#include <algorithm>

namespace {

constexpr LONG FullStrength = 10000;
constexpr DWORD UpdateFlags = DIEP_TYPESPECIFICPARAMS | DIEP_START;

// The effect record with the lists and the block it points to, built afresh for every call.
struct EffectParameters {
    DWORD axes[2];
    LONG directions[2];
    ConditionPair conditions;
    DIEFFECT effect;
};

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

    DIEFFECT& effect = p.effect;
    effect.dwSize = sizeof(DIEFFECT);
    effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
    effect.dwDuration = INFINITE;
    effect.dwSamplePeriod = 0;
    effect.dwGain = DI_FFNOMINALMAX;
    effect.dwTriggerButton = DIEB_NOTRIGGER;
    effect.dwTriggerRepeatInterval = 0;
    effect.cAxes = inputContext.ffAxisCount;
    effect.rgdwAxes = p.axes;
    effect.rglDirection = p.directions;
    effect.lpEnvelope = nullptr;
    // A stick with one actuator takes one condition, and refuses a block of two.
    effect.cbTypeSpecificParams = effect.cAxes * sizeof(DICONDITION);
    effect.lpvTypeSpecificParams = &p.conditions;
    effect.dwStartDelay = 0;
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

// Creates one effect and starts it; a handle may stay null after a success. The spring starts at
// the trim point: the centre after "&Init DirectInput", where the stick was trimmed when it
// comes back by itself or the forces move to another stick.
HRESULT CreateAndStart(REFGUID kind, LONG strength, IDirectInputEffect** handle) {
    EffectParameters p;
    if (IsEqualGUID(kind, GUID_Spring)) {
        FillSpringParameters(p, strength);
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

HRESULT SendParameters(IDirectInputEffect* effect, LONG strength) {
    EffectParameters p;
    FillEffectParameters(p, strength, 0, 0);
    return effect->SetParameters(&p.effect, UpdateFlags);
}

void ReleaseEffect(IDirectInputEffect*& effect) {
    if (effect != nullptr) {
        effect->Release();
        effect = nullptr;
    }
}

} // namespace

HRESULT CreateConditionEffects() {
    inputContext.missingEffects = 0;
    if (inputContext.ffAxisCount == 0) {
        return DIERR_UNSUPPORTED;
    }
    const LiveSettings& live = controllerState.live;
    CreateUnlessMissing(GUID_Damper, live.damperStrength, &inputContext.damperEffect,
                        MissingDamper);
    CreateUnlessMissing(GUID_Friction, live.frictionStrength, &inputContext.frictionEffect,
                        MissingFriction);
    const HRESULT spring =
        CreateAndStart(GUID_Spring, live.springStrength, &inputContext.springEffect);
    if (FAILED(spring)) {
        return spring;
    }
    return inputContext.springEffect != nullptr ? S_OK : E_FAIL;
}

HRESULT ApplyConditionSettings() {
    UpdateSpring();
    if (inputContext.frictionEffect != nullptr) {
        SendParameters(inputContext.frictionEffect, controllerState.live.frictionStrength);
    }
    if (inputContext.damperEffect == nullptr) {
        return S_OK;
    }
    return SendParameters(inputContext.damperEffect, controllerState.live.damperStrength);
}

HRESULT UpdateSpring() {
    if (inputContext.springEffect == nullptr) {
        return -1;
    }
    EffectParameters p;
    FillSpringParameters(p, controllerState.live.springStrength);
    return inputContext.springEffect->SetParameters(&p.effect, UpdateFlags);
}

void SlackenSpring() {
    if (inputContext.springEffect == nullptr) {
        return;
    }
    EffectParameters p;
    FillSpringParameters(p, SlackSpringStrength);
    inputContext.springEffect->SetParameters(&p.effect, UpdateFlags);
}

void StartEffects() {
    for (IDirectInputEffect* effect :
         {inputContext.springEffect, inputContext.damperEffect, inputContext.frictionEffect}) {
        if (effect != nullptr) {
            effect->Start(1, 0);
        }
    }
}

void StopEffects() {
    for (IDirectInputEffect* effect :
         {inputContext.springEffect, inputContext.damperEffect, inputContext.frictionEffect}) {
        if (effect != nullptr) {
            effect->Stop();
        }
    }
}

void ReleaseEffects() {
    ReleaseEffect(inputContext.springEffect);
    ReleaseEffect(inputContext.damperEffect);
    ReleaseEffect(inputContext.frictionEffect);
    inputContext.missingEffects = 0;
}
