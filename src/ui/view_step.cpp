#include "ui/view_step.h"

#include "settings/companion_file.h"
#include "settings/settings_file.h"
#include "state/controller_state.h"
#include "state/notice_state.h"
#include "state/view_requests.h"
#include "ui/main_window.h"
#include "ui/notification_icon.h"
#include "ui/simulator_dialog.h"

#include <cwchar>
#include <iterator>

namespace {

constexpr const wchar_t* MessageCaption = L"Quelna";

// The trim button a press picked, in both lists, as the user picking it there would leave them.
// The list is closed first, so that closing cannot put back the selection it had when it opened.
void ShowPickedButton() {
    const LiveSettings& live = controllerState.live;
    SendMessageW(viewState.buttonList, CB_SHOWDROPDOWN, FALSE, 0);
    SendMessageW(viewState.deviceList, CB_SETCURSEL, live.deviceIndex, 0);
    SendMessageW(viewState.buttonList, CB_SETCURSEL, live.buttonIndex, 0);
    viewState.viewSettings.deviceIndex = live.deviceIndex;
    viewState.viewSettings.buttonIndex = live.buttonIndex;
    ShowForcesInTray();
}

// The values of the companion file that were refused, in one box with no owner.
void ReportCompanionProblem() {
    wchar_t* problem = settingsFileState.companionProblem;
    if (problem[0] == L'\0') {
        return;
    }
    wchar_t text[std::size(settingsFileState.companionProblem)];
    wcscpy(text, problem);
    problem[0] = L'\0';
    MessageBoxW(nullptr, text, MessageCaption, MB_ICONWARNING | MB_OK);
}

// The companion file the start could not read, said once: in a box the window owns while it
// shows, in a balloon while the program is in the tray, the tooltip's problem kept.
void ReportUnreadable() {
    SettingsFileState& state = settingsFileState;
    if (!state.unreadableUntold) {
        return;
    }
    state.unreadableUntold = false;
    const HWND window = viewState.mainWindow;
    if (window != nullptr && IsWindowVisible(window)) {
        wchar_t text[2 * MAX_PATH + 256];
        DescribeUnreadable(true, text, std::size(text));
        MessageBoxW(window, text, MessageCaption, MB_ICONWARNING | MB_OK);
        return;
    }
    wchar_t text[NoticeTextLength];
    DescribeUnreadable(false, text, std::size(text));
    wchar_t problem[NoticeTextLength];
    wcscpy(problem, noticeState.problem);
    Notify(text, true, problem);
    ShowForcesInTray();
}

} // namespace

void ShowWhatChanged() {
    // Taken first: a box below runs a modal loop, whose commands may ask for more.
    const ViewRequests asked = viewRequests;
    viewRequests = ViewRequests{};
    if (asked.storedSettings) {
        ShowSettings();
    }
    if (asked.refresh) {
        RefreshView();
    }
    if (asked.pickedButton) {
        ShowPickedButton();
    }
    if (asked.forces) {
        ShowForcesInTray();
    }
    if (asked.socketRefused) {
        ShowSocketRefused();
    }
    if (asked.coupling) {
        ShowCouplingInTray(asked.couplingAt);
    }
    if (asked.simulatorMarks) {
        MarkSimulatorSource(viewState.mainMenu);
    }
    if (asked.companionBox) {
        ReportUnreadable();
        ReportCompanionProblem();
    }
}
