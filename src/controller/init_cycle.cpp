#include "controller/init_cycle.h"

#include "controller/controller_state.h"
#include "input/condition_effects.h"
#include "input/game_controllers.h"
#include "settings/settings_file.h"
#include "ui/main_window.h"
#include "ui/windows_services.h"

#include <iterator>

namespace {

constexpr DWORD ReleasePause = 100;
constexpr DWORD AcquirePause = 100;
constexpr const wchar_t* MessageCaption = L"VUZozaz";
constexpr const wchar_t* NoJoystickText = L"No Joystick found.The sample will now exit.";
constexpr const wchar_t* NoForceFeedbackText = L"No FFB Joystick found.The sample will now exit.";
constexpr const wchar_t* SaveFailureCaption = L"Quelna";

} // namespace

namespace {

void RunCycle(bool release, Reports reports, const wchar_t* nextSettingsFile = nullptr) {
    if (release) {
        FreeDirectInput();
        if (reports == Reports::Shown) {
            ReportFailedSave();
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
    ApplyTrimmerMode(controllerState.live.trimmerMode);
    RefreshView();
}

} // namespace

void InitForceFeedback(bool firstRun) {
    RunCycle(!firstRun, Reports::Shown);
}

void SwitchSettingsFile(const wchar_t* path) {
    RunCycle(true, Reports::Shown, path);
}

void FollowControllers() {
    // Nothing changed for the table: the stick keeps its forces, untouched.
    ControllerList attached;
    if (SUCCEEDED(ListGameControllers(attached)) && TableMatches(attached)) {
        return;
    }
    RunCycle(true, Reports::Kept);
}

HRESULT InitDirectInput(Reports reports) {
    const HRESULT listed = EnumerateGameControllers();
    if (FAILED(listed)) {
        return listed;
    }
    // Both checks come before the settings are read, so a run without a usable joystick keeps
    // the settings it has.
    if (inputContext.deviceCount == 0) {
        if (reports == Reports::Shown) {
            MessageBoxW(nullptr, NoJoystickText, MessageCaption, MB_ICONERROR);
        }
        return S_OK;
    }
    if (inputContext.ffDevice == nullptr) {
        if (reports == Reports::Shown) {
            MessageBoxW(nullptr, NoForceFeedbackText, MessageCaption, MB_ICONERROR);
        }
        return S_OK;
    }
    LoadSettings();
    SetUpDevices(viewState.mainWindow);
    const HRESULT prepared = SetUpForceFeedbackDevice();
    if (FAILED(prepared)) {
        return prepared;
    }
    return CreateConditionEffects();
}

bool FreeDirectInput() {
    UnacquireAllDevices();
    ReleaseEffects();
    ReleaseDevices();
    controllerState.trimX = 0;
    controllerState.trimY = 0;
    return SaveSettings();
}

void ReportFailedSave() {
    if (settingsFileState.saveError == ERROR_SUCCESS) {
        return;
    }
    wchar_t text[2 * MAX_PATH];
    DescribeSaveFailure(text, std::size(text));
    settingsFileState.saveError = ERROR_SUCCESS;
    MessageBoxW(nullptr, text, SaveFailureCaption, MB_ICONWARNING | MB_OK);
}
