#include "controller/force_trim.h"

#include "input/condition_effects.h"
#include "input/game_controllers.h"
#include "state/controller_state.h"

namespace {

constexpr DWORD HatUp = 0;
constexpr DWORD HatRight = 9000;
constexpr DWORD HatDown = 18000;
constexpr DWORD HatLeft = 27000;

// Moves a trim by one step, checking only the bound it moves towards.
int StepTrim(int trim, int step) {
    const int moved = trim + step;
    if (step > 0) {
        return moved > TrimBound ? TrimBound : moved;
    }
    return moved < -TrimBound ? -TrimBound : moved;
}

} // namespace

int StickToTrim(long position) {
    return static_cast<int>(position / 65535.0 * 20000.0 - 10000.0);
}

void StepInstantTrim() {
    const LiveSettings& live = controllerState.live;
    // While the trim controller is away, its row may hold another controller.
    if (controllerState.trimControllerAway) {
        return;
    }
    IDirectInputDevice8W* trimDevice = inputContext.DeviceTable[live.deviceIndex].device;
    // Only a fresh read acts: the edges that a poll without a read leaves have acted already,
    // and a release seen again would re-centre the spring on every tick.
    if (PollDevice(trimDevice) != S_OK) {
        return;
    }
    switch (inputContext.buttonEdges[live.deviceIndex][live.buttonIndex]) {
    case Held:
        if (controllerState.trimArmed) {
            SlackenSpring();
            controllerState.trimArmed = false;
        }
        break;
    case Released:
        RecenterSpring();
        break;
    case Up:
    case Claimed:
        break;
    }
}

void RecenterSpring() {
    // Only a fresh read of the force-feedback stick gives its position; after a poll that read
    // nothing, lastState may hold another device's values.
    if (PollDevice(inputContext.ffDevice) != S_OK) {
        return;
    }
    controllerState.trimX = StickToTrim(inputContext.lastState.lX);
    controllerState.trimY = StickToTrim(inputContext.lastState.lY);
    UpdateSpring();
    controllerState.trimArmed = true;
}

void CentreTrim() {
    // The slack spring keeps its centre until the re-centre that ends it.
    if (!controllerState.trimArmed) {
        return;
    }
    controllerState.trimX = 0;
    controllerState.trimY = 0;
    UpdateSpring();
}

void StepProgressiveTrim() {
    if (!controllerState.trimArmed) {
        return;
    }
    if (PollDevice(inputContext.ffDevice) != S_OK) {
        return;
    }
    ControllerState& state = controllerState;
    switch (inputContext.lastState.rgdwPOV[0]) {
    case HatUp:
        state.trimY = StepTrim(state.trimY, -ProgressiveStep);
        break;
    case HatRight:
        state.trimX = StepTrim(state.trimX, ProgressiveStep);
        break;
    case HatDown:
        state.trimY = StepTrim(state.trimY, ProgressiveStep);
        break;
    case HatLeft:
        state.trimX = StepTrim(state.trimX, -ProgressiveStep);
        break;
    default:
        // Centred or diagonal: the centre stays, but the spring is sent all the same.
        break;
    }
    UpdateSpring();
}
