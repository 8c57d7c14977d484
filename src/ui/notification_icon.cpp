#include "ui/notification_icon.h"

#include "controller/aircraft_follow.h"
#include "input/condition_effects.h"
#include "input/game_controllers.h"
#include "settings/aircraft_section.h"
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
constexpr wchar_t Ellipsis = L'\u2026';
// The longest text any of the tooltips or balloons can be made of, before it is cut.
constexpr size_t LongestText = 3 * MAX_PATH;
// The tooltip's room for the first line, the aircraft's and the notice's problem, its
// terminator included, before each is cut.
constexpr size_t FirstLineRoom = 25;
constexpr size_t AircraftLineRoom = 57;

// What the tooltip names when the stick lacks an effect.
constexpr struct {
    uint8_t bit;
    const wchar_t* text;
} MissingTexts[] = {{MissingDamper, L"no damper"}, {MissingFriction, L"no friction"}};

// " (no damper, no friction)" for the effects missing, nothing when none is.
void DescribeMissing(uint8_t missing, wchar_t (&text)[32]) {
    text[0] = L'\0';
    size_t length = 0;
    for (const auto& effect : MissingTexts) {
        if (missing & effect.bit) {
            length += swprintf(text + length, std::size(text) - length, L"%ls%ls",
                               length == 0 ? L" (" : L", ", effect.text);
        }
    }
    if (length > 0) {
        swprintf(text + length, std::size(text) - length, L")");
    }
}

// The four trimmer items, whose marks the tray menu copies from the window's menu.
constexpr UINT TrimmerItems[] = {IDM_NONE, IDM_INSTANTANEOUS, IDM_PROGRESSIVE, IDM_BOTH};

// A row's name, terminated: the table may hold one of exactly MAX_PATH units without one.
const wchar_t* CopyRowName(int row, wchar_t (&name)[MAX_PATH + 1]) {
    wcsncpy(name, inputContext.DeviceTable[row].name, MAX_PATH);
    name[MAX_PATH] = L'\0';
    return name;
}

NOTIFYICONDATAW IconOf(HWND window) {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = TrayIconId;
    return icon;
}

// The icon's image and tooltip as the state holds them.
void FillLook(NOTIFYICONDATAW& icon) {
    icon.uFlags |= NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    icon.hIcon = trayState.forcesOn ? trayState.forcesIcon : trayState.noStickIcon;
    wcscpy(icon.szTip, trayState.tip);
}

// What the tooltip says while no data comes: whether MSFS's DLL was found, what the DCS
// folders showed, if anything.
const wchar_t* DescribeWaiting(const TrayFacts& facts) {
    if (facts.source == SimSource::Msfs) {
        return facts.msfsLink == MsfsLink::NotFound ? L"SimConnect.dll not found"
                                                    : L"waiting for the simulator";
    }
    switch (facts.dcsExport) {
    case DcsExportLook::Missing:
    case DcsExportLook::NoExportFile:
    case DcsExportLook::NoDcsFolder:
        return L"export not installed";
    case DcsExportLook::OutOfDate:
        return L"export out of date";
    case DcsExportLook::Installed:
        break;
    }
    return L"waiting for data";
}

// The tooltip's word for the cue the sine follows now; the lift shudder has none, as before.
const wchar_t* CueWord() {
    if (!couplingState.shakeFelt || couplingState.shudderMissing) {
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

// "X-Plane: 84 kt", "X-Plane: paused", "X-Plane: waiting for data", "X-Plane: no reply from
// 127.0.0.1:49000", "DCS: port 49711 is in use", "MSFS: SimConnect.dll not found", the system's
// words for a socket that could not be made; with a note when the stick plays no shudder; empty
// with the coupling off.
void DescribeCoupling(const TrayFacts& facts, wchar_t (&text)[64]) {
    wchar_t what[SocketMessageLength + AddressTextLength + 16];
    switch (facts.coupling) {
    case CouplingShow::Off:
        text[0] = L'\0';
        return;
    case CouplingShow::NoReply:
        if (facts.source == SimSource::XPlane) {
            wchar_t address[AddressTextLength];
            FormatSimAddress(facts.xplane, address);
            swprintf(what, std::size(what), L"no reply from %ls", address);
            break;
        }
        [[fallthrough]];
    case CouplingShow::Waiting:
        wcscpy(what, DescribeWaiting(facts));
        break;
    case CouplingShow::NoSocket:
        if (facts.refusedPort != 0) {
            swprintf(what, std::size(what), L"port %u is in use",
                     static_cast<unsigned>(facts.refusedPort));
        } else {
            CopyCut(what, std::size(what), facts.socketMessage);
        }
        break;
    case CouplingShow::Paused:
        wcscpy(what, L"paused");
        break;
    case CouplingShow::Live:
        swprintf(what, std::size(what), L"%d kt%ls", facts.knots, facts.cueWord);
        break;
    }
    wchar_t line[std::size(what) + 32];
    swprintf(line, std::size(line), L"%ls: %ls%ls", SourceName(facts.source), what,
             facts.shudderMissing ? L", no shudder" : L"");
    CopyCut(text, std::size(text), line);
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

constexpr wchar_t SimConnectMissingNotice[] =
    L"MSFS: SimConnect.dll not found. It comes with the MSFS SDK (SimConnect SDK\\lib); put a "
    L"copy beside quelna.exe, or name it with SimConnectDll= in opt.ini.";
static_assert(std::size(SimConnectMissingNotice) <= NoticeLength);

// A warning balloon shown once a run.
void NoticeOnce(bool& said, const wchar_t* text) {
    if (said || !trayState.added) {
        return;
    }
    said = true;
    ShowNotice(text, NIIF_WARNING);
}

// The balloon for an export found not installed or out of date, once a run each.
void NoticeDcsExport(DcsExportLook look) {
    if (look == DcsExportLook::Installed) {
        return;
    }
    wchar_t notice[DcsLookTextLength];
    DescribeDcsExportLook(look, DcsExportFolderSeen(), notice);
    NoticeOnce(look == DcsExportLook::OutOfDate ? trayState.exportOutOfDateSaid
                                                : trayState.exportMissingSaid,
               notice);
}

// Adds "\n" and the line to the tooltip's lines, cut to `room` units with its terminator and
// to what the tooltip has left; an empty line, or one with no room, adds nothing.
void AddLine(wchar_t (&lines)[TipLength], const wchar_t* line, size_t room) {
    const size_t used = wcslen(lines);
    const size_t left = std::size(lines) - used - 1;
    if (line == nullptr || line[0] == L'\0' || left < 2 || room < 2) {
        return;
    }
    lines[used] = L'\n';
    CopyCut(lines + used + 1, room < left ? room : left, line);
}

} // namespace

void CopyCut(wchar_t* to, size_t size, const wchar_t* from) {
    if (size == 0) {
        return;
    }
    size_t length = wcslen(from);
    if (length < size) {
        wmemcpy(to, from, length + 1);
        return;
    }
    length = size - 2;
    if (length > 0 && IS_HIGH_SURROGATE(from[length - 1])) {
        --length;
    }
    wmemcpy(to, from, length);
    to[length] = Ellipsis;
    to[length + 1] = L'\0';
}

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
    facts.source = couplingState.settings.source;
    facts.coupling = ShowCoupling(GetTickCount64());
    facts.knots = static_cast<int>(std::lround(couplingState.sample.knots));
    facts.dcsExport = DcsExportSeen();
    facts.msfsLink = msfsState.link;
    facts.shudderMissing = couplingState.shudderMissing;
    facts.cueWord = CueWord();
    facts.xplane = couplingState.settings.xplane;
    facts.socketMessage = couplingState.socket.message;
    facts.refusedPort = couplingState.socket.refusedPort;
    if (KnownAircraft()[0] != L'\0') {
        facts.aircraft = KnownAircraft();
    }
    facts.settingsFile = SettingsFilePath();
    if (noticeState.problem[0] != L'\0') {
        facts.problem = noticeState.problem;
    }
    return facts;
}

void DescribeForces(const TrayFacts& facts, wchar_t (&tip)[TipLength]) {
    wchar_t text[LongestText];
    wchar_t missing[32];
    DescribeMissing(facts.missingEffects, missing);
    if (facts.stickName == nullptr) {
        swprintf(text, std::size(text), L"Quelna: no force-feedback stick");
    } else if (facts.heldElsewhere) {
        DescribeHeld(facts.stickName, text, std::size(text));
    } else if (!facts.forcesOn) {
        swprintf(text, std::size(text), L"Quelna: no forces on %ls", facts.stickName);
    } else if (facts.trimDevice == nullptr) {
        swprintf(text, std::size(text), L"Quelna: forces on %ls%ls", facts.stickName, missing);
    } else {
        swprintf(text, std::size(text), L"Quelna: forces on %ls%ls, trim button %d on %ls",
                 facts.stickName, missing, facts.trimButton, facts.trimDevice);
    }
    // The coupling's line always fits, and the aircraft's with its file, each cut to its room;
    // the notice's problem takes what is left beside the first line's room, which takes the rest.
    wchar_t lines[TipLength] = L"";
    wchar_t coupling[64];
    DescribeCoupling(facts, coupling);
    AddLine(lines, coupling, std::size(lines));
    if (facts.aircraft != nullptr) {
        wchar_t aircraft[LongestText];
        DescribeAircraftFile(facts.aircraft, facts.settingsFile, aircraft, std::size(aircraft));
        AddLine(lines, aircraft, AircraftLineRoom);
    }
    const size_t problemRoom = std::size(lines) - wcslen(lines) - FirstLineRoom;
    AddLine(lines, facts.problem, problemRoom);
    CopyCut(tip, std::size(tip) - wcslen(lines), text);
    wcscat(tip, lines);
}

void DescribeChange(bool forcesOn, const wchar_t* stickName, wchar_t (&notice)[NoticeLength]) {
    wchar_t text[LongestText];
    swprintf(text, std::size(text), forcesOn ? L"Forces on: %ls" : L"Forces off: %ls was unplugged",
             stickName);
    CopyCut(notice, std::size(notice), text);
}

void DescribeHeld(const wchar_t* stickName, wchar_t* text, size_t size) {
    wchar_t whole[LongestText];
    swprintf(whole, std::size(whole),
             L"Forces off: %ls is held by another program (switch off the simulator's own force "
             L"feedback)",
             stickName);
    CopyCut(text, size, whole);
}

void DescribeNoSocket(const TrayFacts& facts, wchar_t (&notice)[NoticeLength]) {
    wchar_t text[LongestText];
    if (facts.refusedPort != 0) {
        swprintf(text, std::size(text),
                 L"%ls: port %u is in use by another program. Quelna tries again every 2 s.",
                 SourceName(facts.source), static_cast<unsigned>(facts.refusedPort));
    } else {
        swprintf(text, std::size(text), L"%ls: %ls Quelna tries again every 2 s.",
                 SourceName(facts.source), facts.socketMessage);
    }
    CopyCut(notice, std::size(notice), text);
}

void AddNotificationIcon(HWND window) {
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
        NOTIFYICONDATAW version = IconOf(window);
        version.uVersion = NOTIFYICON_VERSION_4;
        NotifyIcon(NIM_SETVERSION, version);
    }
}

void ShowForcesInTray() {
    const bool noticeNew = noticeState.serial != trayState.noticeShown;
    trayState.noticeShown = noticeState.serial;
    const TrayFacts facts = ReadTrayFacts();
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

void ShowCouplingInTray(uint64_t now) {
    constexpr uint64_t AirspeedRefreshMs = 1000;
    const CouplingShow shown = ShowCoupling(now);
    const DcsExportLook look = DcsExportSeen();
    const bool msfs = couplingState.settings.source == SimSource::Msfs;
    // Another source's link is none of the tooltip's.
    const MsfsLink link = msfs ? msfsState.link : MsfsLink::NotFound;
    if (shown == trayState.coupling && couplingState.shudderMissing == trayState.shudderMissing &&
        CueWord() == trayState.cueWord && noticeState.serial == trayState.noticeShown &&
        look == trayState.dcsExport && link == trayState.msfsLink &&
        (shown != CouplingShow::Live || now - trayState.airspeedShownAt < AirspeedRefreshMs)) {
        return;
    }
    if (shown == CouplingShow::NoSocket && trayState.coupling != CouplingShow::NoSocket) {
        wchar_t notice[NoticeLength];
        DescribeNoSocket(ReadTrayFacts(), notice);
        ShowNotice(notice, NIIF_WARNING);
    }
    trayState.coupling = shown;
    trayState.shudderMissing = couplingState.shudderMissing;
    trayState.cueWord = CueWord();
    trayState.dcsExport = look;
    trayState.msfsLink = link;
    trayState.airspeedShownAt = now;
    ShowForcesInTray();
    NoticeDcsExport(look);
    if (msfs && link == MsfsLink::NotFound) {
        NoticeOnce(trayState.simConnectMissingSaid, SimConnectMissingNotice);
    }
}

void RemoveNotificationIcon() {
    if (trayState.added) {
        NOTIFYICONDATAW icon = IconOf(viewState.mainWindow);
        NotifyIcon(NIM_DELETE, icon);
        trayState.added = false;
    }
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
