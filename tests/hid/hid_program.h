// The built quelna.exe on Wine's own DirectInput, with the virtual HID stick and throttle:
// the test sets their input through the files the drivers read, drives the window as
// tests/whole does, and reads back the reports the devices were sent.
#pragma once

#include "pid_reports.h"
#include "whole_program.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One device's input, as the test sets it; every change is written at once for the driver.
class HidInput {
public:
    explicit HidInput(HidDevice device);
    void SetAxes(uint16_t x, uint16_t y);
    // In DirectInput's hundredths of a degree, or -1 for centred.
    void SetHat(long position);
    void SetButton(int button, bool pressed);
    void Reset();

private:
    void Write() const;
    std::wstring path_;
    HidStickInput input_{};
};

// The settings file for these settings, with the trimmer on `deviceIndex`'s button.
std::vector<unsigned char> HidSettingsFile(int deviceIndex, int buttonIndex = 0, int spring = 45,
                                           int damper = 80, int friction = 0, bool swap = false,
                                           uint8_t trimmerMode = 1);

// The game controllers' names as DirectInput lists them, in its order.
std::vector<std::wstring> ListGameControllers();
// The row of the device in such a list, or -1.
int RowIn(const std::vector<std::wstring>& names, HidDevice device);

class HidProgram : public testing::Test {
public:
    // Where the INF and the other programs of the virtual devices are; set by main.
    static std::wstring hidFolder;

protected:
    // The game controllers as DirectInput lists them, in its order; once for every test.
    static void SetUpTestSuite();
    // The row of the device of that name in DirectInput's list, or -1.
    static int RowOf(HidDevice device);
    static std::vector<std::wstring> controllers;

    void SetUp() override;
    void TearDown() override;

    // Starts the program in a directory named after the test, with this settings file and, when
    // one is given, this companion file.
    void StartProgram(const std::vector<unsigned char>& settingsFile,
                      const std::vector<unsigned char>& companionFile = {});
    // Waits, looking every 10 ms, until `done` holds for the events of the device's log from
    // `from` on; the events then, or a failure that shows them and names `what`.
    HidEvents Await(HidDevice device, size_t from,
                    const std::function<bool(const HidEvents&)>& done, const std::string& what,
                    DWORD timeoutMs = 10000);
    // Waits until the reports from `from` on hold `count` of the report described so.
    HidEvents AwaitReport(size_t from, const std::string& described, size_t count = 1,
                          DWORD timeoutMs = 10000);
    // The stick's reports until the program's start is over: the last of its effects started.
    HidEvents AwaitStart(size_t from);

    HidLog stickLog{HidDevice::Stick};
    HidLog throttleLog{HidDevice::Throttle};
    HidInput stick{HidDevice::Stick};
    HidInput throttle{HidDevice::Throttle};
    std::unique_ptr<RunningProgram> program;
};

// What the stick is sent from its acquisition until the three effects play, with these
// strengths in device units: Wine downloads an effect at its first start after the
// acquisition, so each block is made, filled and started in one go, spring first as the
// program starts them. The spring is centred at `springX`, `springY`, the others at 0.
std::vector<std::string> StartReports(int spring = 4500, int damper = 8000, int friction = 0,
                                      int springX = 0, int springY = 0);
// What the stick is sent when the program lets it go: Wine's Unacquire unloads each effect, in
// the order they were created (damper, friction, spring), then resets the device.
extern const std::vector<std::string> UnacquireReports;

// How many of the events read so.
size_t CountOf(const HidEvents& events, const std::string& described);
