// Devices that come and go on the real stack, a throttle beside the stick, and another program
// that holds the stick.
#include "hid_program.h"

#include <algorithm>

namespace {

class Devices : public HidProgram {
protected:
    void Start(HidDevice trimDevice) {
        const size_t from = stickLog.Length();
        StartProgram(HidSettingsFile(RowOf(trimDevice)));
        AwaitStart(from);
    }

    std::vector<std::wstring> ControllersWithout(HidDevice device) const {
        std::vector<std::wstring> rows = controllers;
        rows.erase(std::find(rows.begin(), rows.end(), FactsOf(device).productName));
        return rows;
    }
};

TEST_F(Devices, StickTakenAwayAndBroughtBackGetsItsForcesBackByItself) {
    Start(HidDevice::Stick);
    ASSERT_EQ(TakeAwayHidDevice(HidDevice::Stick), "");
    ASSERT_TRUE(WaitForHidInterface(HidDevice::Stick, false, 10000));
    // Wine's own device notice reaches the window, which lists what is left.
    EXPECT_TRUE(program->WaitForRows(Control::DeviceList, ControllersWithout(HidDevice::Stick)))
        << "the list shows " << program->ListRows(Control::DeviceList).size() << " rows";

    const size_t from = stickLog.Length();
    ASSERT_EQ(BringBackHidDevice(HidDevice::Stick, hidFolder + L"\\quelna_hid.inf"), "");
    ASSERT_TRUE(WaitForHidInterface(HidDevice::Stick, true, 10000));
    HidEvents events = AwaitReport(from, "start 3", 1, 20000);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(Describe(events.front()), "device started");
    EXPECT_TRUE(ReportsAre(Outputs(events), StartReports()));
    EXPECT_TRUE(program->WaitForRows(Control::DeviceList, controllers));
}

TEST_F(Devices, ThrottleButtonTrimsTheStickBesideIt) {
    Start(HidDevice::Throttle);
    size_t from = stickLog.Length();
    throttle.SetButton(0, true);
    EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(from, "start 1")),
                           {"condition 1 X: offset 0, strength 100",
                            "condition 1 Y: offset 0, strength 100", "start 1"}));
    // The centre comes from the stick, read after the throttle's release.
    stick.SetAxes(49151, 16384);
    from = stickLog.Length();
    throttle.SetButton(0, false);
    EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(from, "start 1")),
                           {"condition 1 X: offset 4999, strength 4500",
                            "condition 1 Y: offset -4999, strength 4500", "start 1"}));
    // The stick's own button of that number does nothing here.
    from = stickLog.Length();
    stick.SetButton(0, true);
    Sleep(500);
    EXPECT_TRUE(ReportsAre(Outputs(stickLog.From(from)), {}));
}

// Another program holds the stick exclusively from before the start.
class Held : public Devices {
protected:
    void SetUp() override {
        Devices::SetUp();
        ready = CreateEventW(nullptr, TRUE, FALSE, L"QuelnaHidHolderReady");
        release = CreateEventW(nullptr, TRUE, FALSE, L"QuelnaHidHolderRelease");
        const std::wstring exe = hidFolder + L"\\quelna_hid_holder.exe";
        std::wstring commandLine = L"\"" + exe + L"\" QuelnaHidHolderReady QuelnaHidHolderRelease";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &holder))
            << "cannot start " << Narrow(exe) << ", error " << GetLastError();
        ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0)
            << "the holder did not say it holds the stick";
    }
    // The holder's exit code: the result of its Acquire.
    DWORD LetGo() {
        SetEvent(release);
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(holder.hProcess, 20000) == WAIT_OBJECT_0) {
            GetExitCodeProcess(holder.hProcess, &code);
        }
        return code;
    }
    void TearDown() override {
        if (holder.hProcess != nullptr) {
            LetGo();
            TerminateProcess(holder.hProcess, 1);
            CloseHandle(holder.hProcess);
            CloseHandle(holder.hThread);
        }
        CloseHandle(ready);
        CloseHandle(release);
        Devices::TearDown();
    }
    HANDLE ready = nullptr;
    HANDLE release = nullptr;
    PROCESS_INFORMATION holder{};
};

// Wine does not keep an exclusive acquisition to one process: the program acquires the stick
// beside the holder and plays its forces. When the holder lets go, its Unacquire resets the
// device, forces and all, under the program; "&Init DirectInput" brings them back. No step
// hangs, and the program quits as usual.
TEST_F(Held, StickHeldByAnotherProgramStillStartsAndComesBackAfterTheHoldersReset) {
    size_t from = stickLog.Length();
    StartProgram(HidSettingsFile(RowOf(HidDevice::Stick)));
    EXPECT_TRUE(ReportsAre(Outputs(AwaitStart(from)), StartReports()));

    from = stickLog.Length();
    EXPECT_EQ(LetGo(), static_cast<DWORD>(DI_OK)) << "the holder's Acquire";
    EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(from, "reset")), {"reset"}));

    from = stickLog.Length();
    program->Command(InitDirectInputCommand);
    std::vector<std::string> expected = UnacquireReports;
    const std::vector<std::string> start = StartReports();
    expected.insert(expected.end(), start.begin(), start.end());
    EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(from, "start 3", 1, 20000)), expected));
    EXPECT_EQ(program->Quit(), 0u);
}

} // namespace
