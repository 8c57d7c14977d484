// The notification-area icon: the state of the forces at a glance, a balloon when they go or
// come back, and a menu of the window's commands.
#pragma once

#include "ui/tray_text.h"

#include <windows.h>

#include <cstdint>

constexpr UINT TrayIconId = 1;
constexpr UINT TrayIconMessage = WM_APP + 1;
// The balloons of a silent source, each shown once a run: the pilot may be flying.
constexpr size_t MostSourceBalloons = 8;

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
    // The airspeed the tooltip shows, and when the coupling last refreshed it.
    int knotsShown;
    uint64_t airspeedShownAt;
    uint32_t noticeShown; // the serial of the last notice shown
    const wchar_t* sourceBalloonsSaid[MostSourceBalloons];
    size_t sourceBalloonCount;
};

extern TrayState trayState;

// The facts of the controller state as it is now; the names stay until the next call.
TrayFacts ReadTrayFacts();

// Puts the icon in the notification area, as it is now: at the start and whenever the shell
// starts again.
void AddNotificationIcon(HWND window);
// Shows the forces as they are now; a balloon when they went or came back since the last time,
// and the balloon of a notice not shown yet.
void ShowForcesInTray();
// The coupling's lines of the tooltip, from the idle tick: a new text shows at once, a new
// airspeed alone at most once a second, since each change of the icon is a message to the shell.
// A silent source's balloon is shown once a run.
void ShowCouplingInTray(uint64_t now);
// The balloon of a source that could not make its socket.
void ShowSocketRefused();
void RemoveNotificationIcon();
// The icon's menu, marked as the window's menu is.
void OpenTrayMenu(HWND window, POINT at);
