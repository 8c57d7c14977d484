// The program's start, its message loop and its quit: the one room that wires all the others.
#include "controller/idle_tick.h"
#include "controller/init_cycle.h"
#include "input/condition_effects.h"
#include "platform/windows_services.h"
#include "settings/settings_file.h"
#include "sim/coupling.h"
#include "state/controller_state.h"
#include "state/view_requests.h"
#include "ui/main_window.h"
#include "ui/notification_icon.h"
#include "ui/one_instance.h"
#include "ui/resources/resource.h"
#include "ui/view_step.h"
#include "ui/windows_services.h"

#include <iterator>

namespace {

constexpr DWORD TickPause = 50;
constexpr DWORD QuitPause = 100;
constexpr const wchar_t* CommandLineCaption = L"Quelna";

// Drains the queue before every idle tick; returns the quit request's value.
int RunMessageLoop() {
    MSG message;
    for (;;) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                return static_cast<int>(message.wParam);
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        // The first tick's cycle may wait in a box for a stick: the settings the run will use
        // show before it, with no message taken in between.
        if (controllerState.initPending) {
            ShowStoredSettings();
            ShowWhatChanged();
        }
        IdleTick();
        ShowWhatChanged();
        Pause(TickPause);
    }
}

// A shortcut set to "Run: Minimized", or start /min, asks for a start in the tray.
bool StartsInTray(int showCommand) {
    return showCommand == SW_SHOWMINIMIZED || showCommand == SW_SHOWMINNOACTIVE ||
           showCommand == SW_MINIMIZE;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int showCommand) {
    // Every DLL loaded from here on, the shell's own as much as SimConnect.dll's dependencies,
    // comes from quelna.exe's folder or the system's, never from the current folder or PATH.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    wchar_t reason[2 * MAX_PATH + 512];
    const bool chosen = ChooseSettingsFile(arguments, reason, std::size(reason));
    LoadStringW(instance, IDS_APP_TITLE, viewState.windowTitle, TitleLength);
    LoadStringW(instance, IDC_QUELNA, viewState.windowClassName, TitleLength);
    if (HandOverToRunningQuelna(viewState.windowClassName, chosen, reason)) {
        LeaveInstance();
        return 0;
    }
    RegisterMainWindowClass(instance);
    if (!CreateMainWindow(instance, StartsInTray(showCommand))) {
        LeaveInstance();
        return 0;
    }
    programWindow.handle = viewState.mainWindow;
    viewState.mainMenu = GetMenu(viewState.mainWindow);
    AddNotificationIcon(viewState.mainWindow);
    viewState.deviceNotification = WatchDevices(viewState.mainWindow);
    // Said once the window is up, so that the user sees which program speaks.
    if (!chosen) {
        wchar_t problem[3 * MAX_PATH + 1024];
        ExplainRefusal(reason, problem, std::size(problem));
        // The window behind the box shows, and keeps, what opt.dat holds.
        ShowStoredSettings();
        ShowWhatChanged();
        MessageBoxW(nullptr, problem, CommandLineCaption, MB_ICONWARNING | MB_OK);
    }

    const int exitCode = RunMessageLoop();

    Pause(QuitPause);
    StopEffects();
    FreeDirectInput();
    StopCoupling();
    ReportFailedSave();
    ReportSetAside(false);
    StopWatchingDevices(viewState.deviceNotification);
    LeaveInstance();
    return exitCode;
}
