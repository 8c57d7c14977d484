// What the benchmark and idle_loop.exe agree on.
#pragma once

#include <windows.h>

constexpr const wchar_t* IdleLoopClass = L"QuelnaIdleLoop";
// Sent to the idle loop's window: answers with the pauses made so far.
constexpr UINT IdleLoopCountMessage = WM_APP + 1;

// The calls of one tick that the loop can make, one letter each on its command line, followed
// by the scripted device's index: P Poll, G GetDeviceState, S SetParameters of that device's
// spring as the program sends it (new conditions, and started). A names a device that is only
// opened and acquired, as the program acquires every controller it lists: its tick makes no
// call on it.
constexpr wchar_t AcquireOnly = L'A';
constexpr wchar_t PollCall = L'P';
constexpr wchar_t StateCall = L'G';
constexpr wchar_t SpringCall = L'S';
