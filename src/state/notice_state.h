// What the program tells the pilot in the notification area instead of a box: in flight, a
// modal box would hold the ticks, and with them the trim. The tray shows it.
#pragma once

#include <cstdint>

constexpr int NoticeTextLength = 256; // a balloon's text, its terminator included

struct NoticeState {
    // Grows with each notice; the tray shows what it has not shown yet.
    uint32_t serial;
    // The balloon of the latest notice, shown once; empty for none.
    wchar_t balloon[NoticeTextLength];
    bool warning;
    // The problem the tooltip names until the next notice; empty for none.
    wchar_t problem[NoticeTextLength];
};

extern NoticeState noticeState;

// A new notice: its balloon and the tooltip's problem, either null for none. One with neither
// still shows the tray afresh, for facts it reads itself.
void Notify(const wchar_t* balloon, bool warning, const wchar_t* problem);
