// The notification-area icon: the state of the forces at a glance, a balloon when they go or
// come back, and a menu of the window's commands.
#pragma once

#include "sim/coupling.h"
#include "sim/dcs_source.h"
#include "sim/msfs_source.h"
#include "state/notice_state.h"

#include <windows.h>

#include <cstdint>

constexpr UINT TrayIconId = 1;
constexpr UINT TrayIconMessage = WM_APP + 1;
constexpr int TipLength = 128;                 // the shell's tooltip, its terminator included
constexpr int NoticeLength = NoticeTextLength; // the balloon's text, its terminator included

// What the icon tells.
struct TrayFacts {
    bool forcesOn;
    const wchar_t* stickName;  // the force-feedback stick in use; null when there is none
    const wchar_t* trimDevice; // the controller of the trim button; null when none is watched
    int trimButton;            // counted from 1, as the button list shows it
    SimSource source = SimSource::Off; // the simulator coupled, and what it tells
    CouplingShow coupling = CouplingShow::Off;
    int knots = 0;
    bool shudderMissing = false; // the stick cannot play the shudder
    // The cue the sine follows now, while it is felt: ", vortex ring", ", overspeed"; else empty.
    const wchar_t* cueWord = L"";
    uint8_t missingEffects = 0; // bits of MissingEffect: the effects the stick lacks
    bool heldElsewhere = false; // another program holds the stick: no forces
    SimAddress xplane{};        // where X-Plane is asked
    // Where FlightGear's lines are awaited.
    uint16_t flightGearPort = 0;
    // While the source has no socket: the system's words, and the local port refused (0 when the
    // failure was another).
    const wchar_t* socketMessage = L"";
    uint16_t refusedPort = 0;
    const wchar_t* aircraft = nullptr; // the aircraft the coupling names; null when none is known
    const wchar_t* settingsFile = nullptr; // the settings file in use
    const wchar_t* problem = nullptr;      // what the tooltip names of the notice; null for none
    DcsExportLook dcsExport = DcsExportLook::Installed; // what a silent DCS's folders showed
    MsfsLink msfsLink = MsfsLink::NotFound;             // how MSFS's SimConnect.dll stands
};

struct TrayState {
    UINT taskbarCreated; // the shell's message that it started again
    HICON forcesIcon;
    HICON noStickIcon;
    bool added;
    // The icon has shown a listing: from then on a change of the forces is news.
    bool known;
    bool forcesOn;
    bool heldElsewhere;
    // The stick that had the forces, named by the balloon when it goes.
    wchar_t stickName[MAX_PATH];
    wchar_t tip[TipLength];
    // What the tooltip last showed of the coupling, and when its airspeed was last refreshed.
    CouplingShow coupling;
    bool shudderMissing;
    const wchar_t* cueWord;
    DcsExportLook dcsExport;
    MsfsLink msfsLink;
    uint64_t airspeedShownAt;
    uint32_t noticeShown; // the serial of the last notice shown
    // The balloons of the DCS export and of a missing SimConnect.dll, each shown once a run:
    // the pilot may be flying.
    bool exportMissingSaid;
    bool exportOutOfDateSaid;
    bool simConnectMissingSaid;
    bool flightGearSilenceSaid;
};

extern TrayState trayState;

// The facts of the controller state as it is now; the names stay until the next call.
TrayFacts ReadTrayFacts();
void DescribeForces(const TrayFacts& facts, wchar_t (&tip)[TipLength]);
// The balloon's text when the forces went off on that stick, or came back on it.
void DescribeChange(bool forcesOn, const wchar_t* stickName, wchar_t (&notice)[NoticeLength]);
// The tooltip's and the balloon's text while another program holds the stick.
void DescribeHeld(const wchar_t* stickName, wchar_t* text, size_t size);
// The balloon's text when the source could not open its socket.
void DescribeNoSocket(const TrayFacts& facts, wchar_t (&notice)[NoticeLength]);
// Copies as much of the text as fits in `size` units with its terminator; a text that does not
// fit ends in an ellipsis, and is never cut between the two halves of a surrogate pair.
void CopyCut(wchar_t* to, size_t size, const wchar_t* from);

// Puts the icon in the notification area, as it is now: at the start and whenever the shell
// starts again.
void AddNotificationIcon(HWND window);
// Shows the forces as they are now; a balloon when they went or came back since the last time,
// and the balloon of a notice not shown yet.
void ShowForcesInTray();
// The coupling's lines of the tooltip, from the idle tick: a new state or notice shows at once,
// a new airspeed at most once a second, since each change of the icon is a message to the shell.
// A source that could not make its socket gets one balloon.
void ShowCouplingInTray(uint64_t now);
void RemoveNotificationIcon();
// The icon's menu, marked as the window's menu is.
void OpenTrayMenu(HWND window, POINT at);
