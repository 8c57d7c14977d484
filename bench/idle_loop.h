// What the benchmark and idle_loop.exe agree on.
#pragma once

#include <windows.h>

constexpr const wchar_t* IdleLoopClass = L"QuelnaIdleLoop";
// Sent to the idle loop's window: answers with the pauses made so far.
constexpr UINT IdleLoopCountMessage = WM_APP + 1;
