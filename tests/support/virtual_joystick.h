// The test's side of the virtual joystick (the dinput8.dll built from the DirectInput test
// double): it maps the same world as the DLL in the program's process, so that the double's
// scripting, log and reference-count functions of fake_dinput.h work on it from here, while
// the program runs.
//
//   VirtualJoystick stick;                         // an empty world of its own
//   int k = fakedi::AddDevice(L"Stick", true, {true, true});
//   ... start the program beside a copy of the DLL, with stick.Name() in its environment's
//   fakedi::SharedWorldVariable and, in the starter's Unix environment, Wine's override
//   WINEDLLOVERRIDES=dinput8=n,b (Wine hands its children that variable from there) ...
//   size_t from = stick.SetButton(k, 0, true);     // calls from `from` on see the button down
//   stick.WaitFor(from, [](const fakedi::Log& log) { return !log.empty(); });
//
// Every call of the program is logged with its QueryPerformanceCounter time, which is the same
// clock in every process, so the test can time the program's calls.
#pragma once

#include "fake_dinput.h"
#include "fake_dinput_shared.h"

#include <functional>
#include <string>
#include <vector>

namespace fakedi {
using Log = std::vector<Call>;
}

class VirtualJoystick {
public:
    // Maps the world of that name, making an empty one if there is none yet, and points
    // fakedi::world at it. By default a new world under a name that no other VirtualJoystick
    // of any process uses.
    explicit VirtualJoystick(const std::wstring& name = UniqueName());
    ~VirtualJoystick();
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    bool Attached() const {
        return attached_;
    }
    // The mapping's name, for the program's environment.
    const std::wstring& Name() const {
        return name_;
    }

    // Device k's input, changed under the world's lock, so that no call of the program sees
    // half of it. Each returns the length of the log at the change: the calls from that index
    // on see the new input, those before it the old one.
    size_t SetAxis(int k, int axis, LONG value); // 0 to 7: X, Y, Z, Rx, Ry, Rz, two sliders
    size_t SetAxes(int k, LONG x, LONG y);
    size_t SetHat(int k, DWORD position, int hat = 0); // hundredths of a degree, or -1: centred
    size_t SetButton(int k, int button, bool pressed); // 0 to 127; pressed reads 0x80
    size_t SetState(int k, const DIJOYSTATE2& state);
    // Puts device k's cable in or pulls it out (fakedi::SetPlugged); the program hears of it
    // only through a notice.
    size_t SetPlugged(int k, bool plugged);

    // Tells the window that devices came or went, as Windows tells every top-level window:
    // WM_DEVICECHANGE with DBT_DEVNODES_CHANGED. False when the window did not answer.
    static bool NotifyDeviceChange(HWND window);

    size_t LogLength() const;
    // The calls from index `from` on that the log still keeps.
    fakedi::Log CallsFrom(size_t from) const;
    // Looks at the calls from `from` on until `done` holds for them, or `timeoutMs` has passed;
    // true when it held.
    bool WaitFor(size_t from, const std::function<bool(const fakedi::Log&)>& done,
                 DWORD timeoutMs = 10000) const;

    static std::wstring UniqueName();

private:
    size_t Change(int k, const std::function<void(DIJOYSTATE2&)>& change);

    std::wstring name_;
    bool attached_ = false;
};
