#include "controller/init_cycle.h"

#include "controller/controller_follow.h"
#include "controller/idle_tick.h"
#include "input/condition_effects.h"
#include "input/game_controllers.h"
#include "platform/windows_services.h"
#include "settings/companion_file.h"
#include "settings/settings_file.h"
#include "state/controller_state.h"
#include "state/notice_state.h"
#include "state/view_requests.h"

#include <iterator>

namespace {

constexpr DWORD ReleasePause = 100;
constexpr const wchar_t* MessageCaption = L"Quelna";
constexpr const wchar_t* NoJoystickText =
    L"No joystick found. Quelna keeps running and starts the forces when a force-feedback "
    L"joystick is plugged in.";
constexpr const wchar_t* NoForceFeedbackText =
    L"No force-feedback joystick found. Quelna keeps running and starts the forces when one is "
    L"plugged in.";
constexpr const wchar_t* SaveFailureCaption = L"Quelna";

// The initialization ends early, waiting for a usable stick; a quiet cycle says nothing.
HRESULT SayWaiting(const wchar_t* text, Reports reports) {
    if (reports == Reports::Shown) {
        ShowWithdrawableBox(text, MessageCaption, MB_ICONINFORMATION);
    }
    return S_OK;
}

} // namespace

void RunCycle(bool release, Reports reports, const wchar_t* nextSettingsFile) {
    ControllerState& state = controllerState;
    const int trimX = state.trimX;
    const int trimY = state.trimY;
    if (release) {
        FreeDirectInput();
        if (reports == Reports::Shown) {
            ReportFailedSave();
        }
        ReportSetAside(reports == Reports::Kept);
        // Only the user's "&Init DirectInput" centres the trim: a stick that comes back by
        // itself pulls to where it was trimmed.
        if (reports == Reports::Kept) {
            state.trimX = trimX;
            state.trimY = trimY;
        }
        if (nextSettingsFile != nullptr) {
            TakeSettingsFile(nextSettingsFile);
        }
        Pause(ReleasePause);
    }
    InitDirectInput(reports);
    AcquireAllDevices();
    Pause(AcquirePause);
    StartEffects();
    ApplyTrimmerMode(state.live.trimmerMode);
    FollowTrimController();
    viewRequests.refresh = true;
    // The refused values of the companion file are told once the window shows the cycle.
    if (reports == Reports::Shown) {
        viewRequests.companionBox = true;
    }
}

void ShowStoredSettings() {
    // Once a run: a change made in the window since then is the user's, and stays.
    if (settingsFileState.preloaded) {
        return;
    }
    settingsFileState.preloaded = true;
    PreloadSettings();
    ApplyTrimmerMode(controllerState.live.trimmerMode);
    // Not yet a listing: the tray learns the forces from the initialization, which a start
    // with the stick on tells with no balloon.
    viewRequests.storedSettings = true;
}

void InitForceFeedback(bool firstRun) {
    if (firstRun) {
        ShowStoredSettings();
    }
    RunCycle(!firstRun, Reports::Shown);
}

void SwitchSettingsFile(const wchar_t* path) {
    RunCycle(true, Reports::Shown, path);
}

HRESULT InitDirectInput(Reports reports) {
    const HRESULT listed = EnumerateGameControllers();
    if (FAILED(listed)) {
        return listed;
    }
    // Both checks come before the settings are read, so a run without a usable joystick keeps
    // the settings it has. A pilot behind a full-screen simulator never sees the box: the
    // controller check closes it once a usable stick is plugged in. Waiting for the stick is no
    // fault, so the box informs.
    if (inputContext.deviceCount == 0) {
        return SayWaiting(NoJoystickText, reports);
    }
    if (inputContext.ffDevice == nullptr) {
        return SayWaiting(NoForceFeedbackText, reports);
    }
    // The window showed the stored settings before the first read: a change made there since
    // is the user's, which reading them again would throw away.
    if (settingsFileState.read || !settingsFileState.changed) {
        ReadSettings();
    } else {
        settingsFileState.read = true;
    }
    PickForceFeedbackDevice();
    SetUpDevices(programWindow.handle);
    const HRESULT prepared = SetUpForceFeedbackDevice();
    if (FAILED(prepared)) {
        return prepared;
    }
    // Force feedback on no axis is none at all.
    if (inputContext.ffAxisCount == 0) {
        return SayWaiting(NoForceFeedbackText, reports);
    }
    return CreateConditionEffects();
}

bool FreeDirectInput() {
    UnacquireAllDevices();
    ReleaseEffects();
    HandBackForceFeedbackDevice(inputContext.ffDevice);
    ReleaseDevices();
    controllerState.trimX = 0;
    controllerState.trimY = 0;
    return SaveSettings();
}

void ReportFailedSave() {
    if (!SaveFailed()) {
        return;
    }
    wchar_t text[4 * MAX_PATH + 512];
    DescribeSaveFailure(text, std::size(text));
    ForgetSaveFailure();
    // Unlike the other boxes, this one takes the focus: it comes right after the pilot quit or
    // changed aircraft, often once the window has gone, and Enter must answer it.
    MessageBoxW(nullptr, text, SaveFailureCaption, MB_ICONWARNING | MB_OK | MB_SETFOREGROUND);
}

void ReportSetAside(bool inFlight) {
    wchar_t* path = settingsFileState.setAside;
    if (path[0] == L'\0') {
        return;
    }
    wchar_t text[2 * MAX_PATH + 64];
    DescribeSetAside(path, text, std::size(text));
    path[0] = L'\0';
    // At the quit the window has gone, and the icon with it: a box, as for a failed save.
    const HWND window = programWindow.handle;
    if (inFlight || (IsWindow(window) && !IsWindowVisible(window))) {
        // The tooltip keeps naming the problem it names.
        wchar_t problem[NoticeTextLength];
        wcscpy(problem, noticeState.problem);
        Notify(text, true, problem);
        return;
    }
    MessageBoxW(nullptr, text, SaveFailureCaption, MB_ICONWARNING | MB_OK | MB_SETFOREGROUND);
}
