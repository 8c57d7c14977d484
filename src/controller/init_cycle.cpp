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

void InitForceFeedback(bool firstRun) {
    if (!firstRun) {
        if (!FreeDirectInput()) {
            ReportFailedSave();
        }
        Pause(ReleasePause);
    }
    InitDirectInput();
    AcquireAllDevices();
    Pause(AcquirePause);
    StartEffects();
    ApplyTrimmerMode(controllerState.live.trimmerMode);
    RefreshView();
}

HRESULT InitDirectInput() {
    const HRESULT listed = EnumerateGameControllers();
    if (FAILED(listed)) {
        return listed;
    }
    // Both checks come before the settings are read, so a run without a usable joystick keeps
    // the settings it has.
    if (inputContext.deviceCount == 0) {
        MessageBoxW(nullptr, NoJoystickText, MessageCaption, MB_ICONERROR);
        return S_OK;
    }
    if (inputContext.ffDevice == nullptr) {
        MessageBoxW(nullptr, NoForceFeedbackText, MessageCaption, MB_ICONERROR);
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
    wchar_t text[2 * MAX_PATH];
    DescribeSaveFailure(text, std::size(text));
    MessageBoxW(nullptr, text, SaveFailureCaption, MB_ICONWARNING | MB_OK);
}
