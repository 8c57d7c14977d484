// One Quelna at a time in the session: a second start hands its command line to the running
// one and ends.
#pragma once

#include <windows.h>

// The kind of WM_COPYDATA that carries a command line.
constexpr ULONG_PTR HandedCommandLine = 0x514C4E41;
// Posted to itself by the window that took a command line, to act on it outside the send.
constexpr UINT HandedOverMessage = WM_APP + 2;
constexpr DWORD LongestCommandLine = 32768;

struct InstanceState {
    HANDLE mutex; // held by the Quelna that runs
    // A command line another start handed over, until it is acted on.
    wchar_t handed[LongestCommandLine];
};

extern InstanceState instanceState;

// True when another Quelna runs and has taken this start's command line, with its settings
// file in full (`chosen`: the arguments were usable, and the file they name is in force here);
// this start then ends. False when this start is the one that runs.
bool HandOverToRunningQuelna(const wchar_t* windowClass, bool chosen, const wchar_t* arguments);
void LeaveInstance();
// The WM_COPYDATA of another start: keeps its command line and posts HandedOverMessage; false
// for any other data.
bool TakeHandedCommandLine(HWND window, const COPYDATASTRUCT& data);
// Another start was made: the window shows, and a settings file other than the one in use
// becomes the one in use.
void ActOnHandedCommandLine(HWND window);
