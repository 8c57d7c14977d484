// One Quelna at a time in the session: a second start hands its command line to the running
// one and ends.
#pragma once

#include <windows.h>

// The kinds of WM_COPYDATA another start sends: its settings file in full, or nothing; or why
// it refused its arguments, judged in its own working directory.
constexpr ULONG_PTR HandedCommandLine = 0x514C4E41;
constexpr ULONG_PTR HandedRefusal = 0x514C4E52;
// Posted to itself by the window that took a command line, to act on it outside the send.
constexpr UINT HandedOverMessage = WM_APP + 2;
constexpr DWORD LongestCommandLine = 32768;

struct InstanceState {
    HANDLE mutex; // held by the Quelna that runs
    // A command line another start handed over, or its refusal, until it is acted on.
    wchar_t handed[LongestCommandLine];
    bool refused;
};

extern InstanceState instanceState;

// True when another Quelna runs and has taken this start's command line, with its settings
// file in full (`chosen`: the arguments were usable, and the file they name is in force here),
// or else the `reason` they were refused; this start then ends. False when this start is the
// one that runs.
bool HandOverToRunningQuelna(const wchar_t* windowClass, bool chosen, const wchar_t* reason);
void LeaveInstance();
// The WM_COPYDATA of another start: keeps its command line or refusal and posts
// HandedOverMessage; false for any other data.
bool TakeHandedCommandLine(HWND window, const COPYDATASTRUCT& data);
// Another start was made: the window shows, and a settings file other than the one in use
// becomes the one in use; a refused one is said, and the file in use stays.
void ActOnHandedCommandLine(HWND window);
