#include "platform/windows_services.h"

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

constexpr LONGLONG TicksPerMillisecond = 10000; // the timer counts in 100 ns

// Made at the first pause. Only the main thread pauses, so a plain record does: a function's
// static would bring in the C++ library's thread-safe guard and, with it, its exception
// handling and demangler, a tenth of the program's size.
struct PauseTimerRecord {
    bool tried;
    HANDLE handle;
};

PauseTimerRecord pauseTimer;

// A plain Sleep rounds up to the system timer's tick, 15.6 ms on many machines, so a 50 ms
// pause would last 62.5 ms. A high-resolution waitable timer keeps the stated length.
HANDLE PauseTimer() {
    if (!pauseTimer.tried) {
        pauseTimer.tried = true;
        pauseTimer.handle = CreateWaitableTimerExW(
            nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    }
    return pauseTimer.handle;
}

} // namespace

void Pause(DWORD milliseconds) {
    HANDLE timer = PauseTimer();
    if (timer != nullptr) {
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(milliseconds) * TicksPerMillisecond;
        if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) &&
            WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0) {
            return;
        }
    }
    Sleep(milliseconds);
}
