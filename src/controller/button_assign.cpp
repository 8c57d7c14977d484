#include "controller/button_assign.h"

#include "controller/controller_follow.h"
#include "controller/idle_tick.h"
#include "settings/settings_file.h"
#include "state/controller_state.h"
#include "state/view_requests.h"

#include <bit>

AssignState assignState;

namespace {

// The press that picks a button must not trim. Only a press that the trimmer's own read saw
// first, on the button it watches, has slackened the spring already; its release then has to
// re-centre it as usual.
void ClaimButton(int row, int button) {
    const LiveSettings& live = controllerState.live;
    ButtonEdge& edge = inputContext.buttonEdges[row][button];
    const bool trimmed = controllerState.instantTrimmerOn && row == live.deviceIndex &&
                         button == live.buttonIndex && edge == Held;
    if (!trimmed) {
        edge = Claimed;
    }
}

// The button on the controller of that row becomes the trim button, as the user picking both in
// the lists would make it; the lists show it at the view step.
void PickTrimButton(int row, int button) {
    SettingsRecord record = MakeSettingsRecord();
    record.deviceIndex = row;
    record.buttonIndex = button;
    ChangeSettings(record);
    RememberTrimController();
    viewRequests.pickedButton = true;
}

} // namespace

void BeginAssignment() {
    assignState = AssignState{};
    assignState.listening = true;
}

void EndAssignment() {
    assignState.listening = false;
}

void StepAssignment() {
    for (int row = 0; row < inputContext.deviceCount; ++row) {
        IDirectInputDevice8W* device = inputContext.DeviceTable[row].device;
        // Its own read, which leaves the trimmer's edges as the trimmer's reads made them.
        if (ReadDevice(device) != S_OK) {
            continue;
        }
        const uint32_t pressed = PressedButtons(inputContext.lastState);
        const bool known = assignState.readFrom[row] == device;
        const uint32_t newlyPressed = known ? pressed & ~assignState.pressed[row] : 0;
        assignState.readFrom[row] = device;
        assignState.pressed[row] = pressed;
        if (newlyPressed != 0) {
            const int button = std::countr_zero(newlyPressed);
            ClaimButton(row, button);
            EndAssignment();
            PickTrimButton(row, button);
            return;
        }
    }
}
