#include "ui/notification_icon.h"

#include "controller/aircraft_follow.h"
#include "input/game_controllers.h"
#include "settings/settings_file.h"
#include "state/controller_state.h"
#include "ui/main_window.h"
#include "ui/resources/resource.h"
#include "ui/simulator_dialog.h"
#include "ui/windows_services.h"

#include <cmath>
#include <cwchar>
#include <initializer_list>
#include <iterator>

TrayState trayState;

namespace {

constexpr const wchar_t* NoticeTitle = L"Quelna";
// The four trimmer items, whose marks the tray menu copies from the window's menu.
constexpr UINT TrimmerItems[] = {IDM_NONE, IDM_INSTANTANEOUS, IDM_PROGRESSIVE, IDM_BOTH};

// A row's name, terminated: the table may hold one of exactly MAX_PATH units without one.
const wchar_t* CopyRowName(int row, wchar_t (&name)[MAX_PATH + 1]) {
    wcsncpy(name, inputContext.DeviceTable[row].name, MAX_PATH);
    name[MAX_PATH] = L'\0';
    return name;
}

// The window and TrayIconId together tell the shell which icon is meant, so adding, changing and
// removing all start from here. The flags begin at zero: a caller must set one for each field the
// shell should read.
NOTIFYICONDATAW IconOf(HWND window) {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = TrayIconId;
    return icon;
}

// The icon's image and tooltip as the state holds them.
void FillLook(NOTIFYICONDATAW& icon) {
    // Flags are added, not assigned, so that a balloon or callback message already prepared goes
    // out in the same call. NIF_SHOWTIP is needed because the shell hides the standard tooltip of
    // a version 4 icon without it.
    icon.uFlags |= NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    icon.hIcon = trayState.forcesOn ? trayState.forcesIcon : trayState.noStickIcon;
    wcscpy(icon.szTip, trayState.tip);
}

// The tooltip's word for the cue the sine follows now; the lift shudder has none, as before.
const wchar_t* CueWord() {
    if (!couplingState.shakeFelt || inputContext.shakeMissing) {
        return L"";
    }
    switch (couplingState.shakeTarget) {
    case Cue::VortexRing:
        return L", vortex ring";
    case Cue::Overspeed:
        return L", overspeed";
    case Cue::LiftShudder:
    case Cue::Touchdown:
    case Cue::Count:
        break;
    }
    return L"";
}

// A balloon over the icon, whose look stays.
void ShowNotice(const wchar_t* text, DWORD kind) {
    if (!trayState.added) {
        return;
    }
    NOTIFYICONDATAW icon = IconOf(viewState.mainWindow);
    icon.uFlags = NIF_INFO;
    icon.dwInfoFlags = kind;
    wcscpy(icon.szInfoTitle, NoticeTitle);
    CopyCut(icon.szInfo, std::size(icon.szInfo), text);
    NotifyIcon(NIM_MODIFY, icon);
}

// A silent source's warning balloon, once a run.
void NoticeOnce(const wchar_t* balloon) {
    if (balloon == nullptr || !trayState.added) {
        return;
    }
    for (size_t i = 0; i < trayState.sourceBalloonCount; ++i) {
        if (trayState.sourceBalloonsSaid[i] == balloon) {
            return;
        }
    }
    if (trayState.sourceBalloonCount < MostSourceBalloons) {
        trayState.sourceBalloonsSaid[trayState.sourceBalloonCount++] = balloon;
    }
    ShowNotice(balloon, NIIF_WARNING);
}

// The tooltip and the icon as the facts tell them; a balloon when the forces went or came back
// since the last time, and the balloon of a notice not shown yet.
void ShowFacts(const TrayFacts& facts) {
    const bool noticeNew = noticeState.serial != trayState.noticeShown;
    trayState.noticeShown = noticeState.serial;
    wchar_t tip[TipLength];
    DescribeForces(facts, tip);
    NOTIFYICONDATAW icon = IconOf(viewState.mainWindow);
    // A stick held by another program is news even at the start: the pilot has a simulator to
    // set right.
    if (facts.heldElsewhere && !trayState.heldElsewhere) {
        icon.uFlags |= NIF_INFO;
        icon.dwInfoFlags = NIIF_WARNING;
        wcscpy(icon.szInfoTitle, NoticeTitle);
        DescribeHeld(facts.stickName, icon.szInfo, std::size(icon.szInfo));
    } else if (trayState.known && facts.forcesOn != trayState.forcesOn) {
        icon.uFlags |= NIF_INFO;
        icon.dwInfoFlags = facts.forcesOn ? NIIF_INFO : NIIF_WARNING;
        wcscpy(icon.szInfoTitle, NoticeTitle);
        DescribeChange(facts.forcesOn, facts.forcesOn ? facts.stickName : trayState.stickName,
                       icon.szInfo);
    }
    trayState.heldElsewhere = facts.heldElsewhere;
    if (facts.forcesOn != trayState.forcesOn || wcscmp(tip, trayState.tip) != 0 ||
        (icon.uFlags & NIF_INFO)) {
        trayState.forcesOn = facts.forcesOn;
        wcscpy(trayState.tip, tip);
        trayState.knotsShown = facts.knots;
        FillLook(icon);
        if (trayState.added) {
            NotifyIcon(NIM_MODIFY, icon);
        }
    }
    if (facts.forcesOn) {
        CopyCut(trayState.stickName, std::size(trayState.stickName), facts.stickName);
    }
    trayState.known = true;
    // After the tooltip, which already names the notice's problem.
    if (noticeNew && noticeState.balloon[0] != L'\0') {
        ShowNotice(noticeState.balloon, noticeState.warning ? NIIF_WARNING : NIIF_INFO);
    }
}

} // namespace

TrayFacts ReadTrayFacts() {
    static wchar_t stickName[MAX_PATH + 1];
    static wchar_t trimName[MAX_PATH + 1];
    TrayFacts facts{};
    const int stickRow = FindDeviceRow(inputContext.ffDevice);
    if (stickRow >= 0) {
        facts.stickName = CopyRowName(stickRow, stickName);
        facts.heldElsewhere = inputContext.ffHeldElsewhere;
        facts.forcesOn = inputContext.springEffect != nullptr && !facts.heldElsewhere;
        facts.missingEffects = inputContext.missingEffects;
    }
    const LiveSettings& live = controllerState.live;
    // While the trim controller is away its row may hold another controller, whose buttons
    // do not trim.
    if (controllerState.instantTrimmerOn && !controllerState.trimControllerAway &&
        live.deviceIndex >= 0 && live.deviceIndex < inputContext.deviceCount &&
        inputContext.DeviceTable[live.deviceIndex].device != nullptr) {
        facts.trimDevice = CopyRowName(live.deviceIndex, trimName);
        facts.trimButton = live.buttonIndex + 1;
    }
    static SourceDiagnosis diagnosis;
    const uint64_t now = GetTickCount64();
    facts.source = CouplingSource();
    facts.coupling = ShowCoupling(now);
    facts.knots = static_cast<int>(std::lround(couplingState.sample.knots));
    facts.shakeMissing = inputContext.shakeMissing;
    facts.cueWord = CueWord();
    facts.socketMessage = couplingState.socket.message;
    facts.refusedPort = couplingState.socket.refusedPort;
    if (couplingState.socketOf != facts.source) {
        facts.socketOf = couplingState.socketOf;
    }
    if (KnownAircraft()[0] != L'\0') {
        facts.aircraft = KnownAircraft();
    }
    facts.settingsFile = SettingsFilePath();
    if (noticeState.problem[0] != L'\0') {
        facts.problem = noticeState.problem;
    }
    DiagnoseCoupling(now, diagnosis);
    facts.diagnosis = diagnosis.words;
    facts.balloon = diagnosis.balloon;
    return facts;
}

void AddNotificationIcon(HWND window) {
    // A zero message number marks the first call, which alone registers the message, loads the
    // images and makes the first tooltip. The shell broadcasts "TaskbarCreated" when it makes a
    // new taskbar, where the icon has to be added again; such a later call reuses what is stored.
    if (trayState.taskbarCreated == 0) {
        trayState.taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
        trayState.forcesIcon = LoadSmallIcon(viewState.moduleInstance, IDI_SMALL);
        trayState.noStickIcon = LoadSmallIcon(viewState.moduleInstance, IDI_NO_STICK);
        DescribeForces(ReadTrayFacts(), trayState.tip);
    }
    NOTIFYICONDATAW icon = IconOf(window);
    icon.uFlags = NIF_MESSAGE;
    icon.uCallbackMessage = TrayIconMessage;
    FillLook(icon);
    // A shell that still shows the icon refuses to add it again; it takes the look instead.
    trayState.added = NotifyIcon(NIM_ADD, icon) || NotifyIcon(NIM_MODIFY, icon);
    if (trayState.added) {
        // The version belongs to the icon in the shell, not to the program, so it is set again
        // after every successful add. It decides how the callback message packs its parameters.
        NOTIFYICONDATAW version = IconOf(window);
        version.uVersion = NOTIFYICON_VERSION_4;
        NotifyIcon(NIM_SETVERSION, version);
    }
}

void ShowForcesInTray() {
    ShowFacts(ReadTrayFacts());
}

void ShowCouplingInTray(uint64_t now) {
    constexpr uint64_t AirspeedRefreshMs = 1000;
    const TrayFacts facts = ReadTrayFacts();
    // Within a second of the last airspeed shown, a tooltip that differs from the one shown by
    // its airspeed alone waits.
    if (now - trayState.airspeedShownAt < AirspeedRefreshMs &&
        noticeState.serial == trayState.noticeShown) {
        TrayFacts held = facts;
        held.knots = trayState.knotsShown;
        wchar_t tip[TipLength];
        DescribeForces(held, tip);
        if (wcscmp(tip, trayState.tip) == 0) {
            return;
        }
    }
    trayState.airspeedShownAt = now;
    ShowFacts(facts);
    NoticeOnce(facts.balloon);
}

void ShowSocketRefused() {
    wchar_t notice[NoticeLength];
    DescribeNoSocket(ReadTrayFacts(), notice);
    ShowNotice(notice, NIIF_WARNING);
}

void RemoveNotificationIcon() {
    if (trayState.added) {
        NOTIFYICONDATAW icon = IconOf(viewState.mainWindow);
        NotifyIcon(NIM_DELETE, icon);
        trayState.added = false;
    }
    // Runs even if no icon was added, since AddNotificationIcon loads the images before it tries
    // to add. Clearing each handle keeps a second call from destroying it twice.
    for (HICON* image : {&trayState.forcesIcon, &trayState.noStickIcon}) {
        if (*image != nullptr) {
            DestroyIcon(*image);
            *image = nullptr;
        }
    }
}

void OpenTrayMenu(HWND window, POINT at) {
    HMENU menu = LoadMenuW(viewState.moduleInstance, MAKEINTRESOURCEW(IDR_TRAY_MENU));
    if (menu == nullptr) {
        return;
    }
    HMENU popup = GetSubMenu(menu, 0);
    AddSourceItems(popup);
    for (UINT item : TrimmerItems) {
        const UINT state = GetMenuState(viewState.mainMenu, item, MF_BYCOMMAND);
        CheckMenuItem(popup, item,
                      MF_BYCOMMAND |
                          (state != static_cast<UINT>(-1) && (state & MF_CHECKED) ? MF_CHECKED
                                                                                  : MF_UNCHECKED));
    }
    MarkSimulatorSource(popup);
    ShowMenuAt(window, popup, at);
    DestroyMenu(menu);
}
