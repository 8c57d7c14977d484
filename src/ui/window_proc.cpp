#include "ui/main_window.h"

#include "controller/button_assign.h"
#include "controller/controller_follow.h"
#include "controller/force_trim.h"
#include "controller/idle_tick.h"
#include "controller/init_cycle.h"
#include "input/game_controllers.h"
#include "platform/windows_services.h"
#include "state/controller_state.h"
#include "ui/notification_icon.h"
#include "ui/one_instance.h"
#include "ui/resources/resource.h"
#include "ui/simulator_dialog.h"
#include "ui/view_step.h"
#include "ui/windows_services.h"

#include <commctrl.h>
#include <dbt.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>

namespace {

// Devices come and go in bursts: the controllers are looked at once the notices have been
// quiet for this long.
constexpr UINT_PTR ControllerCheckTimer = 1;
constexpr UINT ControllerCheckDelay = 1000;

struct TrimmerCommand {
    UINT command;
    uint8_t mode;
};

// The four trimmer items, in the order their marks are set.
constexpr TrimmerCommand TrimmerCommands[] = {
    {IDM_NONE, None},
    {IDM_INSTANTANEOUS, Instantaneous},
    {IDM_PROGRESSIVE, Progressive},
    {IDM_BOTH, Both},
};

void ShowNumber(HWND edit, int value) {
    wchar_t text[12];
    swprintf(text, sizeof text / sizeof text[0], L"%i", value);
    SetWindowTextW(edit, text);
}

// Marks exactly the item of the mode, so the menu never shows two modes at once.
void MarkTrimmerMode(uint8_t mode) {
    for (const TrimmerCommand& item : TrimmerCommands) {
        CheckMenuItem(viewState.mainMenu, item.command,
                      MF_BYCOMMAND | (item.mode == mode ? MF_CHECKED : MF_UNCHECKED));
    }
}

void ShowSwapAxes() {
    SendMessageW(viewState.swapCheckBox, BM_SETCHECK,
                 viewState.viewSettings.swapAxes ? BST_CHECKED : BST_UNCHECKED, 0);
}

void OnSlider(HWND slider) {
    SettingsRecord& settings = viewState.viewSettings;
    const int position = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
    if (slider == viewState.springSlider) {
        settings.springPercent = position;
        ShowNumber(viewState.springEdit, position);
    } else if (slider == viewState.damperSlider) {
        settings.damperPercent = position;
        ShowNumber(viewState.damperEdit, position);
    } else {
        settings.frictionPercent = position;
        ShowNumber(viewState.frictionEdit, position);
    }
    ChangeSettings(settings);
}

void OnListSelection() {
    SettingsRecord& settings = viewState.viewSettings;
    settings.deviceIndex =
        static_cast<int32_t>(SendMessageW(viewState.deviceList, CB_GETCURSEL, 0, 0));
    settings.buttonIndex =
        static_cast<int32_t>(SendMessageW(viewState.buttonList, CB_GETCURSEL, 0, 0));
    ChangeSettings(settings);
    // A row picked in the device list: its controller trims from now on, wherever it is listed.
    if (settings.deviceIndex >= 0) {
        RememberTrimController();
    }
    ShowForcesInTray();
}

void OnSwapClicked() {
    SettingsRecord& settings = viewState.viewSettings;
    settings.swapAxes = settings.swapAxes == 0 ? 1 : 0;
    ChangeSettings(settings);
    ShowSwapAxes();
}

void OnTrimmerCommand(uint8_t mode) {
    ApplyTrimmerMode(mode);
    MarkTrimmerMode(mode);
    viewState.viewSettings.trimmerMode = mode;
    ChangeSettings(viewState.viewSettings);
    ShowForcesInTray();
}

void OnControlNotification(WPARAM wParam, LPARAM lParam) {
    const HWND sender = reinterpret_cast<HWND>(lParam);
    switch (HIWORD(wParam)) {
    case CBN_SELCHANGE:
        OnListSelection();
        break;
    case BN_CLICKED:
        if (sender != nullptr && sender == viewState.swapCheckBox) {
            OnSwapClicked();
        }
        break;
    case CBN_DROPDOWN:
        if (sender != nullptr && sender == viewState.buttonList) {
            BeginAssignment();
        }
        break;
    case CBN_CLOSEUP:
        if (sender != nullptr && sender == viewState.buttonList) {
            EndAssignment();
        }
        break;
    }
}

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    OnControlNotification(wParam, lParam);
    const UINT command = LOWORD(wParam);
    switch (command) {
    case IDM_ABOUT:
        DialogBoxParamW(viewState.moduleInstance, MAKEINTRESOURCEW(IDD_ABOUTBOX), window,
                        AboutDialogProc, 0);
        return 0;
    case IDM_EXIT:
        DestroyWindow(window);
        return 0;
    case IDM_INIT_DIRECTINPUT:
        InitForceFeedback(false);
        return 0;
    case IDM_CENTRE_TRIM:
        CentreTrim();
        return 0;
    }
    if (OnSimulatorCommand(window, command)) {
        return 0;
    }
    if (command >= IDM_FORCE_FEEDBACK_FIRST && command < IDM_FORCE_FEEDBACK_FIRST + MaxDevices) {
        ChooseForceFeedbackDevice(static_cast<int>(command - IDM_FORCE_FEEDBACK_FIRST));
        return 0;
    }
    for (const TrimmerCommand& item : TrimmerCommands) {
        if (item.command == command) {
            OnTrimmerCommand(item.mode);
            return 0;
        }
    }
    return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
}

void OnPaint(HWND window) {
    // The class background and the controls paint themselves.
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
}

void OnDeviceChange(HWND window, WPARAM event) {
    if (event == DBT_DEVNODES_CHANGED || event == DBT_DEVICEARRIVAL ||
        event == DBT_DEVICEREMOVECOMPLETE) {
        SetTimer(window, ControllerCheckTimer, ControllerCheckDelay, nullptr);
    }
}

bool ForceFeedbackStickListed() {
    ControllerList attached;
    if (FAILED(ListGameControllers(attached))) {
        return false;
    }
    return std::any_of(attached.controllers, attached.controllers + attached.count,
                       [](const ListedController& listed) { return listed.forceFeedback; });
}

void OnTimer(HWND window, WPARAM timer) {
    if (timer == ControllerCheckTimer) {
        KillTimer(window, ControllerCheckTimer);
        // The idle tick runs the check: modal loops deliver timers too, and must not run it.
        controllerState.controllerCheckPending = 1;
        // Except the box that says no usable joystick was found, which nobody may be there to
        // close: a usable stick closes it, and the idle tick after its loop brings the forces up.
        if (WithdrawableBoxOpen() && ForceFeedbackStickListed()) {
            WithdrawBoxes();
        }
    }
}

// The submenu that lists the force-feedback devices: the one that holds the item for none when
// the menu is made.
HMENU ForceFeedbackMenu() {
    if (viewState.forceFeedbackMenu == nullptr) {
        HMENU options = GetSubMenu(viewState.mainMenu, 0);
        for (int i = 0; i < GetMenuItemCount(options); ++i) {
            HMENU sub = GetSubMenu(options, i);
            if (sub != nullptr &&
                GetMenuState(sub, IDM_FORCE_FEEDBACK_NONE, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
                viewState.forceFeedbackMenu = sub;
            }
        }
    }
    return viewState.forceFeedbackMenu;
}

// Every force-feedback device listed, by its name in the device list, the one in use marked;
// one grayed item when there is none.
void ShowForceFeedbackDevices() {
    HMENU menu = ForceFeedbackMenu();
    if (menu == nullptr) {
        return;
    }
    while (GetMenuItemCount(menu) > 0) {
        DeleteMenu(menu, 0, MF_BYPOSITION);
    }
    for (int i = 0; i < inputContext.deviceCount; ++i) {
        const DeviceEntry& entry = inputContext.DeviceTable[i];
        if (!entry.forceFeedback) {
            continue;
        }
        wchar_t name[MAX_PATH];
        wcsncpy(name, entry.name, MAX_PATH - 1);
        name[MAX_PATH - 1] = L'\0';
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        item.fType = MFT_STRING | MFT_RADIOCHECK;
        item.fState = entry.device == inputContext.ffDevice ? MFS_CHECKED : MFS_UNCHECKED;
        item.wID = IDM_FORCE_FEEDBACK_FIRST + i;
        item.dwTypeData = name;
        InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &item);
    }
    if (GetMenuItemCount(menu) == 0) {
        AppendMenuW(menu, MF_STRING | MF_GRAYED, IDM_FORCE_FEEDBACK_NONE,
                    L"No force-feedback device");
    }
}

void OnSize(HWND window, WPARAM kind) {
    // Minimized, the window goes to the notification area and leaves no taskbar button.
    if (kind == SIZE_MINIMIZED) {
        ShowWindow(window, SW_HIDE);
    }
}

// The icon's notices, as the shell sends them to a version 4 icon.
void OnTrayIcon(HWND window, WPARAM anchor, LPARAM notice) {
    switch (LOWORD(notice)) {
    case NIN_SELECT:
    case NIN_KEYSELECT:
        ShowWithoutActivation(window);
        break;
    case WM_CONTEXTMENU:
        OpenTrayMenu(window, POINT{GET_X_LPARAM(anchor), GET_Y_LPARAM(anchor)});
        break;
    }
}

bool IsSlider(HWND control) {
    return control != nullptr &&
           (control == viewState.springSlider || control == viewState.damperSlider ||
            control == viewState.frictionSlider);
}

} // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The shell started again, without the icon.
    if (message != 0 && message == trayState.taskbarCreated) {
        AddNotificationIcon(window);
        return 0;
    }
    switch (message) {
    case WM_DESTROY:
        // While the window is there: a shell may drop the icons of a window that has gone.
        RemoveNotificationIcon();
        PostQuitMessage(0);
        return 0;
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_HSCROLL:
        if (IsSlider(reinterpret_cast<HWND>(lParam))) {
            OnSlider(reinterpret_cast<HWND>(lParam));
            return 0;
        }
        break;
    case WM_COMMAND: {
        // A command may have run a cycle or a switch: what it changed shows before the next.
        const LRESULT result = OnCommand(window, wParam, lParam);
        ShowWhatChanged();
        return result;
    }
    case WM_DEVICECHANGE:
        OnDeviceChange(window, wParam);
        return TRUE;
    case WM_TIMER:
        OnTimer(window, wParam);
        return 0;
    case WM_SIZE:
        OnSize(window, wParam);
        return 0;
    case TrayIconMessage:
        OnTrayIcon(window, wParam, lParam);
        return 0;
    case WM_COPYDATA:
        return lParam != 0 &&
               TakeHandedCommandLine(window, *reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case HandedOverMessage:
        ActOnHandedCommandLine(window);
        ShowWhatChanged();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void ShowSettings() {
    SettingsRecord& settings = viewState.viewSettings;
    settings = MakeSettingsRecord();
    MarkTrimmerMode(settings.trimmerMode);
    MarkSimulatorSource(viewState.mainMenu);
    SendMessageW(viewState.buttonList, CB_SETCURSEL, controllerState.live.buttonIndex, 0);
    ShowNumber(viewState.springEdit, settings.springPercent);
    ShowNumber(viewState.damperEdit, settings.damperPercent);
    ShowNumber(viewState.frictionEdit, settings.frictionPercent);
    SendMessageW(viewState.springSlider, TBM_SETPOS, TRUE, settings.springPercent);
    SendMessageW(viewState.damperSlider, TBM_SETPOS, TRUE, settings.damperPercent);
    SendMessageW(viewState.frictionSlider, TBM_SETPOS, TRUE, settings.frictionPercent);
    ShowSwapAxes();
}

void RefreshView() {
    SendMessageW(viewState.deviceList, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < inputContext.deviceCount; ++i) {
        SendMessageW(viewState.deviceList, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(inputContext.DeviceTable[i].name));
    }
    SendMessageW(viewState.deviceList, CB_SETCURSEL,
                 controllerState.trimControllerAway ? -1 : controllerState.live.deviceIndex, 0);
    ShowForceFeedbackDevices();
    ShowSettings();
    ShowForcesInTray();
}
