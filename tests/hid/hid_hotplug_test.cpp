// Devices that come and go on the real stack, a throttle beside the stick, and another program
// that holds the stick.
#include "hid_program.h"

#include <algorithm>
#include <iterator>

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

    // Takes the device away; Wine's own device notice reaches the window, which lists what is
    // left.
    void TakeAway(HidDevice device) {
        ASSERT_EQ(TakeAwayHidDevice(device), "");
        ASSERT_TRUE(WaitForHidInterface(device, false, 10000)) << NameOf(device) << " stays";
        EXPECT_TRUE(program->WaitForRows(Control::DeviceList, ControllersWithout(device)))
            << "the list shows " << program->ListRows(Control::DeviceList).size() << " rows";
    }

    // Brings the device back; DirectInput's listing then, in which the device may have another
    // place.
    std::vector<std::wstring> BringBack(HidDevice device) {
        EXPECT_EQ(BringBackHidDevice(device, hidFolder + L"\\quelna_hid.inf"), "");
        EXPECT_TRUE(WaitForHidInterface(device, true, 10000)) << NameOf(device) << " stays away";
        return ListGameControllers();
    }

    // Trims with the first button of `controller` at this stick position: the reports of the
    // re-centred spring.
    HidEvents TrimAt(HidInput& controller, uint16_t x, uint16_t y) {
        size_t from = stickLog.Length();
        controller.SetButton(0, true);
        AwaitReport(from, "start 1");
        stick.SetAxes(x, y);
        from = stickLog.Length();
        controller.SetButton(0, false);
        return Outputs(AwaitReport(from, "start 1"));
    }
};

// The spring's set-condition reports among these, in words.
std::vector<std::string> SpringConditions(const HidEvents& events) {
    HidEvents spring;
    std::copy_if(events.begin(), events.end(), std::back_inserter(spring), [](const HidEvent& e) {
        const auto condition = ConditionOf(e);
        return condition && condition->block == 1;
    });
    return Described(spring);
}

TEST_F(Devices, StickTakenAwayAndBroughtBackGetsItsForcesBackByItself) {
    Start(HidDevice::Stick);
    ASSERT_NO_FATAL_FAILURE(TakeAway(HidDevice::Stick));

    const size_t from = stickLog.Length();
    const std::vector<std::wstring> listed = BringBack(HidDevice::Stick);
    HidEvents events = AwaitReport(from, "start 3", 1, 20000);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(Describe(events.front()), "device started");
    EXPECT_TRUE(ReportsAre(Outputs(events), StartReports()));
    EXPECT_TRUE(program->WaitForRows(Control::DeviceList, listed));
}

// The trim point is kept while the stick is away: the spring comes back centred where it was
// trimmed, not where the stick stands when it comes back, nor at the centre.
TEST_F(Devices, StickTakenAwayAndBroughtBackPullsToItsTrimPoint) {
    const struct {
        bool swap;
        uint16_t x, y;
        int springX, springY;
    } cases[] = {{false, 49151, 16384, 4999, -4999}, {true, 40000, 0, -10000, -2207}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.swap ? "swapped, " : "") + "trimmed at " + std::to_string(c.x) +
                     ", " + std::to_string(c.y));
        size_t from = stickLog.Length();
        StartProgram(HidSettingsFile(RowOf(HidDevice::Stick), 0, 45, 80, 0, c.swap));
        AwaitStart(from);
        const HidEvents recentred = TrimAt(stick, c.x, c.y);
        stick.SetAxes(16384, 49151);
        ASSERT_NO_FATAL_FAILURE(TakeAway(HidDevice::Stick));

        from = stickLog.Length();
        BringBack(HidDevice::Stick);
        const HidEvents back = Outputs(AwaitReport(from, "start 3", 1, 20000));
        EXPECT_EQ(SpringConditions(back), SpringConditions(recentred));
        EXPECT_TRUE(ReportsAre(back, StartReports(4500, 8000, 0, c.springX, c.springY)));
        EXPECT_EQ(program->Quit(), 0u);
        stick.Reset();
    }
}

// The throttle holds the trim button. While it goes and comes back, the trimmed stick hears
// nothing: no reset, no download, no condition, no start or stop. The list follows, with nothing
// selected while the throttle is away, and its button trims again once it is back.
TEST_F(Devices, ThrottleTakenAwayAndBroughtBackLeavesTheTrimmedStickAlone) {
    Start(HidDevice::Throttle);
    ASSERT_TRUE(ReportsAre(TrimAt(throttle, 49151, 16384),
                           {"condition 1 X: offset 4999, strength 4500",
                            "condition 1 Y: offset -4999, strength 4500", "start 1"}));

    const size_t from = stickLog.Length();
    ASSERT_NO_FATAL_FAILURE(TakeAway(HidDevice::Throttle));
    EXPECT_EQ(program->Send(Control::DeviceList, CB_GETCURSEL), CB_ERR);
    // While the throttle is away, the stick's button of that number does not trim either.
    stick.SetButton(0, true);
    Sleep(500);
    stick.SetButton(0, false);

    const std::vector<std::wstring> listed = BringBack(HidDevice::Throttle);
    EXPECT_TRUE(program->WaitForRows(Control::DeviceList, listed));
    EXPECT_EQ(program->Send(Control::DeviceList, CB_GETCURSEL), RowIn(listed, HidDevice::Throttle));
    // The first reports since the throttle went are those of its button: the slack spring,
    // centred where it was trimmed.
    throttle.SetButton(0, true);
    EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(from, "start 1")),
                           {"condition 1 X: offset 4999, strength 100",
                            "condition 1 Y: offset -4999, strength 100", "start 1"}));
    stick.SetAxes(0, 65535);
    const size_t released = stickLog.Length();
    throttle.SetButton(0, false);
    EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(released, "start 1")),
                           {"condition 1 X: offset -10000, strength 4500",
                            "condition 1 Y: offset 10000, strength 4500", "start 1"}));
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
