/*
 * Drives a simulated joystick from the test's process by writing into a world of devices and
 * logged calls that the program under test shares. The input setters go through Change, which
 * edits a device and reads the log's length under one lock, so the returned index parts the calls
 * before the edit from those after it. WaitFor then polls CallsFrom with that index until the
 * calls satisfy the test. The world must be attached before the setters or the log are used.
 */
#include "virtual_joystick.h"

#include <dbt.h>

#include <algorithm>

namespace {

constexpr DWORD LookPeriod = 5; // ms between two looks at the log

unsigned instances = 0;

} // namespace

std::wstring VirtualJoystick::UniqueName() {
    // The process id keeps parallel test processes apart and the counter the worlds within one:
    // process 1234 gets names ending in .1234.0, then .1234.1.
    return std::wstring(fakedi::SharedWorldName) + L"." + std::to_wstring(GetCurrentProcessId()) +
           L"." + std::to_wstring(instances++);
}

VirtualJoystick::VirtualJoystick(const std::wstring& name)
    : name_(name), attached_(fakedi::AttachSharedWorld(name.c_str())) {}

VirtualJoystick::~VirtualJoystick() {
    if (attached_) {
        fakedi::DetachSharedWorld();
    }
}

size_t VirtualJoystick::Change(int k, const std::function<void(DIJOYSTATE2&)>& change) {
    fakedi::core::Guard guard;
    // An index without a device changes nothing, but the log's length still comes back.
    if (k >= 0 && k < fakedi::world->deviceCount) {
        change(fakedi::world->devices[k].state);
    }
    return fakedi::world->callCount;
}

size_t VirtualJoystick::SetAxis(int k, int axis, LONG value) {
    return Change(k, [&](DIJOYSTATE2& state) {
        LONG* axes[] = {&state.lX,  &state.lY,  &state.lZ,           &state.lRx,
                        &state.lRy, &state.lRz, &state.rglSlider[0], &state.rglSlider[1]};
        if (axis >= 0 && axis < 8) {
            *axes[axis] = value;
        }
    });
}

size_t VirtualJoystick::SetAxes(int k, LONG x, LONG y) {
    return Change(k, [&](DIJOYSTATE2& state) {
        state.lX = x;
        state.lY = y;
    });
}

size_t VirtualJoystick::SetHat(int k, DWORD position, int hat) {
    return Change(k, [&](DIJOYSTATE2& state) {
        if (hat >= 0 && hat < 4) {
            state.rgdwPOV[hat] = position;
        }
    });
}

size_t VirtualJoystick::SetButton(int k, int button, bool pressed) {
    return Change(k, [&](DIJOYSTATE2& state) {
        if (button >= 0 && button < 128) {
            state.rgbButtons[button] = pressed ? 0x80 : 0;
        }
    });
}

size_t VirtualJoystick::SetState(int k, const DIJOYSTATE2& state) {
    return Change(k, [&](DIJOYSTATE2& now) { now = state; });
}

size_t VirtualJoystick::SetPlugged(int k, bool plugged) {
    fakedi::SetPlugged(k, plugged);
    return LogLength();
}

bool VirtualJoystick::NotifyDeviceChange(HWND window) {
    constexpr UINT AnswerTimeout = 5000; // ms
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, SMTO_ABORTIFHUNG,
                               AnswerTimeout, &result) != 0;
}

size_t VirtualJoystick::LogLength() const {
    fakedi::core::Guard guard;
    return fakedi::world->callCount;
}

fakedi::Log VirtualJoystick::CallsFrom(size_t from) const {
    fakedi::core::Guard guard;
    const uint32_t length = fakedi::world->callCount;
    fakedi::Log calls;
    // Older calls may be gone: from 10, with 50 the first kept and a length of 60, this gives
    // calls 50 to 59. A start past the end gives none.
    for (size_t i = std::max<size_t>(from, fakedi::core::FirstKept()); i < length; ++i) {
        calls.push_back(fakedi::core::Kept(static_cast<uint32_t>(i)));
    }
    return calls;
}

bool VirtualJoystick::WaitFor(size_t from, const std::function<bool(const fakedi::Log&)>& done,
                              DWORD timeoutMs) const {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        // The look comes before the deadline check, so a timeout of 0 still looks once. The
        // predicate gets a copy and runs without the world's lock.
        if (done(CallsFrom(from))) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(LookPeriod);
    }
}
