#include "controller/controller_state.h"

#include "controller/force_trim.h"
#include "controller/init_cycle.h"

ControllerState controllerState;

void ApplyTrimmerMode(uint8_t mode) {
    switch (mode) {
    case None:
        controllerState.instantTrimmerOn = 0;
        controllerState.progressiveTrimmerOn = 0;
        break;
    case Instantaneous:
        controllerState.instantTrimmerOn = 1;
        controllerState.progressiveTrimmerOn = 0;
        break;
    case Progressive:
        controllerState.instantTrimmerOn = 0;
        controllerState.progressiveTrimmerOn = 1;
        break;
    case Both:
        controllerState.instantTrimmerOn = 1;
        controllerState.progressiveTrimmerOn = 1;
        break;
    default:
        // Only a settings file can bring other modes; they keep the trimmers as they are.
        break;
    }
}

void IdleTick() {
    if (controllerState.initPending) {
        InitForceFeedback(true);
        controllerState.initPending = 0;
        return;
    }
    // The instantaneous trimmer goes first: both poll into the same state.
    if (controllerState.instantTrimmerOn) {
        StepInstantTrim();
    }
    if (controllerState.progressiveTrimmerOn) {
        StepProgressiveTrim();
    }
}
