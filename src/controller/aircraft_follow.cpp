#include "controller/aircraft_follow.h"

#include "controller/controller_follow.h"
#include "controller/idle_tick.h"
#include "input/controller_identity.h"
#include "settings/aircraft_section.h"
#include "settings/settings_file.h"
#include "state/controller_state.h"
#include "state/notice_state.h"
#include "state/view_requests.h"

#include <cwchar>
#include <iterator>

AircraftFollowState aircraftFollowState;

namespace {

// The name the simulator gives now: none once it has gone quiet.
const wchar_t* HeardAircraft(uint64_t now) {
    const CouplingShow shown = ShowCoupling(now);
    return shown == CouplingShow::Live || shown == CouplingShow::Paused
               ? couplingState.sample.aircraft
               : L"";
}

uint64_t HashOf(const wchar_t* text) {
    uint64_t hash = 14695981039346656037ull;
    for (; *text != L'\0'; ++text) {
        hash = (hash ^ static_cast<uint16_t>(*text)) * 1099511628211ull;
    }
    return hash;
}

// True the first time a line is met in the run; a full table tells each line again.
bool FirstTimeOf(const wchar_t* line) {
    ToldLines& told = aircraftFollowState.told;
    const uint64_t hash = HashOf(line);
    for (int i = 0; i < told.count; ++i) {
        if (told.hashes[i] == hash) {
            return false;
        }
    }
    if (told.count < MaxAircraftEntries) {
        told.hashes[told.count++] = hash;
    }
    return true;
}

// The file in use stays: the tooltip names the problem, a balloon tells it the first time.
void TellRefusedLine(const wchar_t* line, FileRefusal why) {
    wchar_t reason[128];
    DescribeRefusalBriefly(why, reason, std::size(reason));
    wchar_t balloon[NoticeTextLength];
    wchar_t problem[NoticeTextLength];
    DescribeRefusedLine(line, reason, BareName(SettingsFilePath()), balloon, problem);
    Notify(FirstTimeOf(line) ? balloon : nullptr, true, problem);
}

// Adds ". " and the sentence to a balloon's text.
void AddSentence(wchar_t (&text)[NoticeTextLength], const wchar_t* sentence) {
    const size_t length = wcslen(text);
    swprintf(text + length, std::size(text) - length, L". %ls", sentence);
}

// The balloon of the switch, with the save of the file left behind when it failed, and a file
// that save kept aside: one balloon, since a second would replace the first before it showed.
void TellSwitch(const wchar_t* aircraft, const wchar_t (&problem)[NoticeTextLength]) {
    const bool saved = problem[0] == L'\0';
    wchar_t text[NoticeTextLength];
    DescribeAircraftFile(aircraft, SettingsFilePath(), text, std::size(text));
    if (!saved) {
        AddSentence(text, problem);
    }
    wchar_t* aside = settingsFileState.setAside;
    const bool setAside = aside[0] != L'\0';
    if (setAside) {
        wchar_t told[2 * MAX_PATH + 64];
        DescribeSetAside(aside, told, std::size(told));
        aside[0] = L'\0';
        AddSentence(text, told);
    }
    Notify(text, !saved || setAside, saved ? nullptr : problem);
}

} // namespace

void FollowAircraft(uint64_t now) {
    AircraftFollowState& state = aircraftFollowState;
    const SimSource source = CouplingSource();
    // Another simulator's aircraft is a new one, Automatic's hand-over too, and none is known
    // with the coupling off.
    if (state.source != source) {
        state.watch = AircraftWatch{};
        state.source = source;
        viewRequests.simulatorMarks = true;
        Notify(nullptr, false, nullptr);
    }
    if (!WatchAircraftName(state.watch, HeardAircraft(now), now)) {
        return;
    }
    viewRequests.simulatorMarks = true;
    wchar_t written[MAX_PATH];
    wchar_t line[AircraftLineLength];
    wchar_t next[MAX_PATH];
    FileRefusal why = FileRefusal::None;
    if (!FindAircraftFile(state.watch.settled, written, line)) {
        // The tooltip names the new aircraft with the file in use.
        Notify(nullptr, false, nullptr);
        return;
    }
    switch (ChooseAircraftFile(written, next, why)) {
    case NextSettingsFile::Refused:
        TellRefusedLine(line, why);
        break;
    case NextSettingsFile::Other: {
        wchar_t problem[NoticeTextLength];
        TakeAircraftSettings(next, problem);
        TellSwitch(state.watch.settled, problem);
        break;
    }
    case NextSettingsFile::Same:
        Notify(nullptr, false, nullptr);
        break;
    }
}

const wchar_t* KnownAircraft() {
    return aircraftFollowState.watch.settled;
}

bool TakeAircraftSettings(const wchar_t* path, wchar_t (&problem)[NoticeTextLength]) {
    const bool saved = SaveSettings();
    // Said now, while the names are those of the files left behind.
    problem[0] = L'\0';
    if (!saved) {
        DescribeSaveFailureBriefly(problem, NoticeTextLength);
        ForgetSaveFailure();
    }
    const IdentityState desk = identityState;
    TakeSettingsFile(path);
    ReadSettings();
    identityState = desk;
    ApplyTrimmerMode(controllerState.live.trimmerMode);
    FollowTrimController();
    viewRequests.refresh = true;
    return saved;
}
