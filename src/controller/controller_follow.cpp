#include "controller/controller_follow.h"

#include "controller/init_cycle.h"
#include "input/condition_effects.h"
#include "input/controller_identity.h"
#include "input/game_controllers.h"
#include "platform/windows_services.h"
#include "settings/settings_file.h"
#include "state/controller_state.h"
#include "state/view_requests.h"

namespace {

// True when the force-feedback controller in use, with its effects, is among those listed.
bool ForceFeedbackStays(const ControllerList& list) {
    const int row = FindDeviceRow(inputContext.ffDevice);
    if (row < 0 || inputContext.springEffect == nullptr) {
        return false;
    }
    const GUID& instance = inputContext.DeviceTable[row].instance;
    for (int i = 0; i < list.count; ++i) {
        if (IsEqualGUID(list.controllers[i].instance, instance)) {
            return list.controllers[i].forceFeedback;
        }
    }
    return false;
}

// Moves the three effects to the controller of that row: the old controller is handed back, as
// the release does, and shared from now on; the new one is set up for them, as the cycle does,
// with the spring at the trim point. Levels and centring change only while unacquired.
void MoveForceFeedback(int row) {
    IDirectInputDevice8W* old = inputContext.ffDevice;
    IDirectInputDevice8W* device = inputContext.DeviceTable[row].device;
    if (old != nullptr) {
        old->Unacquire();
    }
    ReleaseEffects();
    HandBackForceFeedbackDevice(old);
    device->Unacquire();
    inputContext.ffDevice = device;
    if (old != nullptr) {
        SetCooperation(old, programWindow.handle);
        AcquireDevice(old);
    }
    SetCooperation(device, programWindow.handle);
    if (SUCCEEDED(SetUpForceFeedbackDevice())) {
        CreateConditionEffects();
    }
    AcquireDevice(device);
    Pause(AcquirePause);
    StartEffects();
}

// The chosen force-feedback controller's row, when it is attached and has force feedback. Found
// in another port, it is remembered there from now on.
int ChosenForceFeedbackRow() {
    const int row = FindIdentityRows().forceFeedback;
    if (row < 0 || !inputContext.DeviceTable[row].forceFeedback) {
        return -1;
    }
    identityState.forceFeedback = IdentityOfRow(row);
    return row;
}

} // namespace

void FollowControllers() {
    ControllerList attached;
    const bool listed = SUCCEEDED(ListGameControllers(attached));
    // Nothing changed for the table: the stick keeps its forces, untouched.
    if (listed && TableMatches(attached)) {
        return;
    }
    if (!listed || !ForceFeedbackStays(attached)) {
        RunCycle(true, Reports::Kept);
        return;
    }
    RelistGameControllers(attached, programWindow.handle);
    FollowTrimController();
    // The chosen controller came back: the forces go back to it.
    const int chosen = ChosenForceFeedbackRow();
    if (chosen >= 0 && inputContext.DeviceTable[chosen].device != inputContext.ffDevice) {
        MoveForceFeedback(chosen);
    }
    viewRequests.refresh = true;
}

void FollowTrimController() {
    ControllerState& state = controllerState;
    if (identityState.trim.known) {
        const int row = FindIdentityRows().trim;
        state.trimControllerAway = row < 0;
        if (row >= 0) {
            state.live.deviceIndex = row;
        }
    }
    // Found in another port, it is remembered as it is listed now. Unknown until now, it is the
    // one the settings' row names, once they were read: before, the row is only the default.
    if (!state.trimControllerAway && (identityState.trim.known || settingsFileState.read)) {
        RememberTrimController();
    }
}

void PickForceFeedbackDevice() {
    const int chosen = ChosenForceFeedbackRow();
    if (chosen >= 0) {
        inputContext.ffDevice = inputContext.DeviceTable[chosen].device;
    }
}

void RememberTrimController() {
    const ControllerIdentity identity = IdentityOfRow(controllerState.live.deviceIndex);
    if (identity.known) {
        identityState.trim = identity;
        controllerState.trimControllerAway = false;
    }
}

void ChooseForceFeedbackDevice(int row) {
    if (row < 0 || row >= inputContext.deviceCount ||
        !inputContext.DeviceTable[row].forceFeedback) {
        return;
    }
    identityState.forceFeedback = IdentityOfRow(row);
    settingsFileState.changed = true;
    if (inputContext.DeviceTable[row].device != inputContext.ffDevice) {
        MoveForceFeedback(row);
    }
    viewRequests.refresh = true;
}
