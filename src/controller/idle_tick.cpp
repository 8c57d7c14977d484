#include "controller/idle_tick.h"

#include "controller/aircraft_follow.h"
#include "controller/button_assign.h"
#include "controller/controller_follow.h"
#include "controller/force_trim.h"
#include "controller/init_cycle.h"
#include "input/condition_effects.h"
#include "input/game_controllers.h"
#include "settings/settings_file.h"
#include "sim/coupling.h"
#include "state/controller_state.h"
#include "state/view_requests.h"

namespace {

// 18 ticks of 50 ms and their work: a stick no trimmer polls is looked at within a second.
constexpr int32_t LossCheckTicks = 18;

struct TrimmerEnables {
    int32_t instant;
    int32_t progressive;
};

// Indexed by TrimmerMode: None, Instantaneous, Progressive, Both.
constexpr TrimmerEnables ModeEnables[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

} // namespace

void ApplyTrimmerMode(uint8_t mode) {
    // Only a settings file can bring other modes; they keep the trimmers as they are.
    if (mode > Both) {
        return;
    }
    controllerState.instantTrimmerOn = ModeEnables[mode].instant;
    controllerState.progressiveTrimmerOn = ModeEnables[mode].progressive;
}

void ChangeSettings(const SettingsRecord& record) {
    ApplySettingsRecord(record);
    ApplyConditionSettings();
}

bool ReadSettings() {
    const bool read = LoadSettings();
    ApplyConditionSettings();
    return read;
}

void IdleTick() {
    if (controllerState.initPending) {
        InitForceFeedback(true);
        controllerState.initPending = 0;
        return;
    }
    // Only the main loop runs a tick, so the check waits for any modal loop to end and never
    // runs inside an initialization.
    if (controllerState.controllerCheckPending) {
        controllerState.controllerCheckPending = 0;
        FollowControllers();
    }
    const bool heldBefore = inputContext.ffHeldElsewhere;
    // Before the trimmers, so that a press meant to pick the trim button is seen here first.
    if (assignState.listening) {
        StepAssignment();
    }
    // The instantaneous trimmer goes first: both poll into the same state.
    if (controllerState.instantTrimmerOn) {
        StepInstantTrim();
    }
    if (controllerState.progressiveTrimmerOn) {
        StepProgressiveTrim();
    }
    // The trimmers may not read the stick at all (mode None, a trim button on another
    // controller, a slack spring), so it is looked at once in a while all the same.
    if (++inputContext.ffTicksUnpolled >= LossCheckTicks) {
        CheckForceFeedbackDevice();
    }
    if (inputContext.ffHeldElsewhere != heldBefore) {
        viewRequests.forces = true;
    }
    // After the trimmers, so that a re-centre of this tick already carries the coupled strength.
    const uint64_t now = GetTickCount64();
    if (couplingState.settings.source != SimSource::Off || couplingState.engaged) {
        StepCoupling(now);
        ApplyCoupling();
        viewRequests.coupling = true;
        viewRequests.couplingAt = now;
    }
    FollowAircraft(now);
}
