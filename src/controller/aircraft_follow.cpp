#include "controller/aircraft_follow.h"

#include "controller/controller_follow.h"
#include "controller/idle_tick.h"
#include "controller/init_cycle.h"
#include "input/controller_identity.h"
#include "settings/aircraft_section.h"
#include "settings/settings_file.h"
#include "state/controller_state.h"
#include "ui/main_window.h"
#include "ui/notification_icon.h"
#include "ui/simulator_dialog.h"

#include <cwchar>
#include <iterator>

AircraftFollowState aircraftFollowState;

namespace {

constexpr const wchar_t* ProblemCaption = L"Quelna";

// The name the simulator gives now: none once it has gone quiet.
const wchar_t* HeardAircraft(uint64_t now) {
    const CouplingShow shown = ShowCoupling(now);
    return shown == CouplingShow::Live || shown == CouplingShow::Paused
               ? couplingState.sample.aircraft
               : L"";
}

} // namespace

void FollowAircraft(uint64_t now) {
    AircraftFollowState& state = aircraftFollowState;
    const SimSource source = couplingState.settings.source;
    // Another simulator's aircraft is a new one, and none is known with the coupling off.
    if (state.source != source) {
        state = AircraftFollowState{};
        state.source = source;
        MarkSimulatorSource(viewState.mainMenu);
    }
    if (!WatchAircraftName(state.watch, HeardAircraft(now), now)) {
        return;
    }
    MarkSimulatorSource(viewState.mainMenu);
    wchar_t written[MAX_PATH];
    if (!FindAircraftFile(state.watch.settled, written)) {
        return;
    }
    wchar_t arguments[MAX_PATH + 3];
    swprintf(arguments, std::size(arguments), L"\"%ls\"", written);
    wchar_t next[MAX_PATH];
    wchar_t reason[2 * MAX_PATH + 512];
    switch (ChooseNextSettingsFile(arguments, next, reason, std::size(reason))) {
    case NextSettingsFile::Refused: {
        wchar_t problem[3 * MAX_PATH + 1024];
        ExplainRefusal(reason, problem, std::size(problem));
        MessageBoxW(nullptr, problem, ProblemCaption, MB_ICONWARNING | MB_OK);
        break;
    }
    case NextSettingsFile::Other:
        TakeAircraftSettings(next);
        ShowAircraftSettings(state.watch.settled, next);
        break;
    case NextSettingsFile::Same:
        break;
    }
}

const wchar_t* KnownAircraft() {
    return aircraftFollowState.watch.settled;
}

void TakeAircraftSettings(const wchar_t* path) {
    // A save that fails is told at the next cycle from the menu or at the quit, not in flight.
    SaveSettings();
    ReportSetAside(true);
    const IdentityState desk = identityState;
    TakeSettingsFile(path);
    LoadSettings();
    identityState = desk;
    ApplyTrimmerMode(controllerState.live.trimmerMode);
    FollowTrimController();
    RefreshView();
}
