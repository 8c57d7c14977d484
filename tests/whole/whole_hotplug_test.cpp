// Controllers that come and go while the program runs: it follows them by itself, without a
// word, and leaves the stick alone when nothing changed for it.
#include "box_texts.h"
#include "whole_program.h"

#include <algorithm>
#include <cstdio>

namespace {

using fakedi::Method;
using fakedi::Target;
using Bytes = std::vector<unsigned char>;

constexpr int Stick = 0;
constexpr int Throttle = 1;
constexpr WORD AboutCommand = 104;
// Longer than the quiet time after the last notice, so a check that is due has run by then.
constexpr DWORD LongerThanTheQuietTime = 2000;

const std::vector<std::wstring> BothListed = {L"Virtual FFB Stick", L"Virtual Throttle"};
const std::vector<std::wstring> StickListed = {L"Virtual FFB Stick"};
const std::vector<std::wstring> ThrottleListed = {L"Virtual Throttle"};
const Bytes Stored = SettingsFileWithSpring(70);
// From the notice to the forces while the box is open: the quiet time, the box closing (Wine
// holds a program up about 2 s there) and the cycle with its two pauses.
constexpr DWORD ForcesWithin = 5000;

// The calls besides the idle ticks' reads, and their acquiring of a stick that is gone.
fakedi::Log WithoutTicks(fakedi::Log log) {
    std::erase_if(log, [](const fakedi::Call& c) {
        return c.method == Method::Poll || c.method == Method::GetDeviceState ||
               (c.method == Method::Acquire && FAILED(c.result));
    });
    return log;
}

FILETIME LastWrite(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
    return CompareFileTime(&a, &b) == 0;
}

class Hotplug : public WholeProgram {
protected:
    void SetUp() override {
        AddControllers();
    }
    // A fresh world with the stick and the throttle plugged in.
    static void AddControllers() {
        fakedi::Reset();
        ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}), Stick);
        ASSERT_EQ(fakedi::AddDevice(L"Virtual Throttle", false, {false, false}), Throttle);
    }

    void Notify() const {
        EXPECT_TRUE(VirtualJoystick::NotifyDeviceChange(program->Window()))
            << "the notice got no answer";
    }

    // With the stored opt.dat read-only, a slider moved, then the stick unplugged and its
    // cycle run.
    void ChangeThenUnplugTheStick() {
        StartProgram(true, Stored, "", [](RunningProgram& ready) {
            ASSERT_TRUE(
                SetFileAttributesW(ready.File(L"opt.dat").c_str(), FILE_ATTRIBUTE_READONLY));
        });
        ASSERT_TRUE(AwaitFirstTick());
        program->MoveSlider(Control::SpringSlider, 30);
        stick.SetPlugged(Stick, false);
        Notify();
        ASSERT_TRUE(program->WaitForRows(Control::DeviceList, ThrottleListed));
    }

    // Quits with the stored opt.dat read-only: one box says why the change was not kept, and the
    // file holds what it held.
    void ExpectTheReadOnlyFileToldAtTheQuit() {
        std::vector<ModalBox> boxes;
        EXPECT_EQ(program->QuitAnswering(boxes), 0u);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, L"Quelna");
        const std::vector<std::wstring>& texts = boxes[0].texts;
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::wstring& shown) {
            return shown.find(L"The file is read-only.") != std::wstring::npos;
        })) << ::testing::PrintToString(texts);
        SetFileAttributesW(program->File(L"opt.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(program->SettingsFile(), Stored);
    }

    void ExpectNoBox() const {
        HWND box = program->WaitForMessageBox(0);
        EXPECT_EQ(box, nullptr) << "a box: " << ::testing::PrintToString(ReadBox(box).texts);
    }
    // Waits until the controllers' listing of the check was made, and a few ticks after it.
    void AwaitCheck(size_t from) {
        const size_t listed = AwaitCalls(from, Method::EnumDevices, Target::Root());
        ASSERT_NE(listed, NotFound) << "no check ran";
        AwaitCalls(listed, Method::Poll, Target::Device(Stick), 3);
    }
};

// The stick unplugged in flight and plugged back: released at once, forces back with the
// settings in force, the list follows, and the file holds those settings.
TEST_F(Hotplug, UnplugAndPlugBackFollowTheStick) {
    const struct {
        const char* name;
        int changedTo; // the spring in the window before the unplug, 0 for no change
    } cases[] = {{"Unchanged", 0}, {"SpringMoved", 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddControllers();
        StartProgram(true, Stored, c.name);
        ASSERT_TRUE(AwaitFirstTick());
        if (c.changedTo != 0) {
            program->MoveSlider(Control::SpringSlider, c.changedTo);
        }
        const int inForce = c.changedTo != 0 ? c.changedTo : 70;
        const std::wstring file = program->File(L"opt.dat");
        const FILETIME before = LastWrite(file);

        size_t from = stick.SetPlugged(Stick, false);
        Notify();
        ASSERT_TRUE(program->WaitForRows(Control::DeviceList, ThrottleListed));
        const std::vector<ExpectedCall> unplugged =
            std::vector<ExpectedCall>{{Method::EnumDevices, Target::Root()}} +
            StickAndThrottleRelease +
            std::vector<ExpectedCall>{
                {Method::DirectInput8Create, NoObject},
                {Method::EnumDevices, Target::Root()},
                {Method::CreateDevice, Target::Root(), {}, Target::Device(Throttle)},
                {Method::Acquire, Target::Device(Throttle)},
            };
        EXPECT_TRUE(CallsAre(WithoutTicks(stick.CallsFrom(from)), unplugged));
        ExpectNoBox();
        EXPECT_EQ(program->SettingsFile(), SettingsFileWithSpring(inForce));
        if (c.changedTo == 0) {
            EXPECT_TRUE(SameTime(LastWrite(file), before)) << "the file was written";
        }

        from = stick.SetPlugged(Stick, true);
        Notify();
        ASSERT_TRUE(program->WaitForRows(Control::DeviceList, BothListed));
        ASSERT_TRUE(program->WaitForText(Control::SpringEdit, std::to_wstring(inForce)));
        const fakedi::Log back = stick.CallsFrom(from);
        const fakedi::Log created = WithoutTicks(back);
        const auto spring = std::find_if(created.begin(), created.end(), [](const auto& call) {
            return call.method == Method::CreateEffect && IsEqualGUID(call.guid, GUID_Spring);
        });
        ASSERT_NE(spring, created.end()) << fakedi::DescribeLog();
        EXPECT_EQ(StrengthOf(spring->effect), inForce * 100);
        EXPECT_EQ(Count(back, Method::Start, SpringOn(Stick)), 2u) << "started at creation, again";
        EXPECT_EQ(Count(back, Method::Start, DamperOn(Stick)), 2u);
        EXPECT_EQ(Count(back, Method::Start, FrictionOn(Stick)), 2u);
        ExpectNoBox();

        EXPECT_EQ(program->Quit(), 0u);
        EXPECT_EQ(program->SettingsFile(), SettingsFileWithSpring(inForce));
        std::string why;
        EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
        program.reset();
    }
}

TEST_F(Hotplug, ANoticeWithNothingChangedTouchesNothing) {
    StartProgram(true, Stored);
    ASSERT_TRUE(AwaitFirstTick());
    const std::wstring file = program->File(L"opt.dat");
    const FILETIME before = LastWrite(file);
    const size_t from = stick.LogLength();

    Notify();
    AwaitCheck(from);

    EXPECT_TRUE(
        CallsAre(WithoutTicks(stick.CallsFrom(from)), {{Method::EnumDevices, Target::Root()}}));
    EXPECT_TRUE(SameTime(LastWrite(file), before)) << "the file was written";
    EXPECT_EQ(program->ListRows(Control::DeviceList), BothListed);
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Hotplug, ABurstOfNoticesGivesOneCycle) {
    StartProgram(true, Stored);
    ASSERT_TRUE(AwaitFirstTick());
    // The stick itself, as only its going runs the whole cycle.
    const size_t from = stick.SetPlugged(Stick, false);
    constexpr int Notices = 10;
    constexpr DWORD Apart = 40; // ms: ten in less than half a second
    for (int i = 0; i < Notices; ++i) {
        Notify();
        Sleep(Apart);
    }
    ASSERT_TRUE(program->WaitForRows(Control::DeviceList, ThrottleListed));
    Sleep(LongerThanTheQuietTime);

    const fakedi::Log log = stick.CallsFrom(from);
    EXPECT_EQ(Count(log, Method::EnumDevices, Target::Root()), 2u)
        << "one check, and the new initialization's listing";
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const fakedi::Call& c) { return c.method == Method::DirectInput8Create; }),
        1)
        << "one cycle";
    EXPECT_EQ(program->Quit(), 0u);
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
}

// Started before the stick was switched on: the box of the first start, then the forces come up
// by themselves when it is, with the stored settings.
TEST_F(Hotplug, SwitchedOnAfterTheStartTheStickGetsItsForces) {
    fakedi::SetPlugged(Stick, false);
    fakedi::SetPlugged(Throttle, false);
    StartProgram(true, Stored);
    std::vector<ModalBox> boxes;
    ASSERT_TRUE(program->AnswerBoxesUntil([&] { return !boxes.empty(); }, boxes, "the first box"));
    EXPECT_TRUE(boxes.front().Shows(NoJoystickText));
    ASSERT_TRUE(program->WaitForText(Control::SpringEdit, L"70")) << "the stored settings shown";
    const size_t from = stick.SetPlugged(Stick, true);
    stick.SetPlugged(Throttle, true);

    Notify();
    ASSERT_TRUE(program->WaitForRows(Control::DeviceList, BothListed));
    EXPECT_TRUE(program->WaitForText(Control::SpringEdit, L"70"));
    const size_t created = AwaitCalls(from, Method::Start, SpringOn(Stick), 2);
    ASSERT_NE(created, NotFound);
    const fakedi::Log made = fakedi::Calls(Method::CreateEffect);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(StrengthOf(made[2].effect), 7000) << fakedi::Describe(made[2]);
    ExpectNoBox();
    EXPECT_EQ(program->Quit(), 0u);
    EXPECT_EQ(program->SettingsFile(), Stored);
}

// Started before the stick, behind a simulator that hides the box: nobody closes it, so the
// stick plugged in closes it, and the stored forces come up.
TEST_F(Hotplug, AStickPluggedInWhileTheBoxIsOpenClosesItAndBringsTheForces) {
    const struct {
        const char* name;
        bool throttle; // attached from the start, so the box says no force-feedback joystick
        const wchar_t* text;
    } cases[] = {
        {"NoJoystick", false, NoJoystickText},
        {"NoForceFeedback", true, NoForceFeedbackText},
    };
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddControllers();
        fakedi::SetPlugged(Stick, false);
        fakedi::SetPlugged(Throttle, c.throttle);
        StartProgram(true, Stored, c.name);
        HWND box = program->WaitForMessageBox();
        ASSERT_NE(box, nullptr) << "no box at the start";
        const ModalBox shown = ReadBox(box);
        EXPECT_EQ(shown.caption, L"Quelna");
        EXPECT_TRUE(shown.Shows(c.text)) << ::testing::PrintToString(shown.texts);

        const size_t from = stick.SetPlugged(Stick, true);
        LARGE_INTEGER noticed;
        QueryPerformanceCounter(&noticed);
        Notify();
        size_t up = NotFound;
        ASSERT_TRUE(Await(
            from,
            [&](const fakedi::Log& log) {
                up = EndOf(log, Method::Start, SpringOn(Stick), 2);
                return up != NotFound;
            },
            "the spring started twice, within 5 s of the notice", ForcesWithin));
        const fakedi::Call started = stick.CallsFrom(from + up - 1).front();
        printf("[ figure   ] %s: notice to forces with the box open: %.0f ms\n", c.name,
               (started.time - noticed.QuadPart) * 1000.0 / frequency.QuadPart);
        EXPECT_FALSE(IsWindowVisible(box)) << "the box is still open";
        const fakedi::Log made = fakedi::Calls(Method::CreateEffect);
        ASSERT_EQ(made.size(), 3u) << fakedi::DescribeLog();
        EXPECT_EQ(StrengthOf(made[2].effect), 7000) << fakedi::Describe(made[2]);
        EXPECT_TRUE(program->WaitForText(Control::SpringEdit, L"70"));
        ExpectNoBox();
        EXPECT_EQ(program->Quit(), 0u);
        EXPECT_EQ(program->SettingsFile(), Stored);
        std::string why;
        EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
        program.reset();
    }
}

// A controller without force feedback changes nothing the box says: it stays for the user, and
// the silent cycle follows once it is closed.
TEST_F(Hotplug, AControllerWithoutForceFeedbackLeavesTheBoxOpen) {
    fakedi::SetPlugged(Stick, false);
    fakedi::SetPlugged(Throttle, false);
    StartProgram(true, Stored);
    HWND box = program->WaitForMessageBox();
    ASSERT_NE(box, nullptr) << "no box at the start";
    const size_t from = stick.SetPlugged(Throttle, true);

    Notify();
    ASSERT_NE(AwaitCalls(from, Method::EnumDevices, Target::Root()), NotFound)
        << "no check while the box was open";
    Sleep(LongerThanTheQuietTime);
    EXPECT_TRUE(IsWindowVisible(box)) << "the box was closed";
    EXPECT_EQ(Count(stick.CallsFrom(from), Method::EnumDevices, Target::Root()), 1u)
        << "a cycle ran while the box was open";

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(program->WaitForRows(Control::DeviceList, ThrottleListed));
    ExpectNoBox();
    EXPECT_EQ(program->Quit(), 0u);
    EXPECT_EQ(program->SettingsFile(), Stored);
}

// A menu of the window runs a modal loop of its own too.
TEST_F(Hotplug, ACheckWaitsForAMenuToClose) {
    StartProgram(true, Stored);
    ASSERT_TRUE(AwaitFirstTick());
    const DWORD thread = GetWindowThreadProcessId(program->Window(), nullptr);
    auto inMenu = [thread] {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMENUMODE) != 0;
    };
    // As the Alt key does it: the menu bar is entered.
    PostMessageW(program->Window(), WM_SYSCOMMAND, SC_KEYMENU, 0);
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (!inMenu() && GetTickCount64() < deadline) {
        Sleep(10);
    }
    ASSERT_TRUE(inMenu()) << "the menu bar was not entered";
    const size_t from = stick.SetPlugged(Throttle, false);

    Notify();
    Sleep(LongerThanTheQuietTime);
    EXPECT_EQ(Count(stick.CallsFrom(from), Method::EnumDevices, Target::Root()), 0u)
        << "a check ran while the menu was open";

    PostMessageW(program->Window(), WM_CANCELMODE, 0, 0);
    EXPECT_TRUE(program->WaitForRows(Control::DeviceList, StickListed));
    EXPECT_FALSE(inMenu());
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Hotplug, ACheckWaitsForTheAboutBoxToClose) {
    StartProgram(true, Stored);
    ASSERT_TRUE(AwaitFirstTick());
    program->Command(AboutCommand);
    HWND about = program->WaitForMessageBox();
    ASSERT_NE(about, nullptr) << "no About box";
    const size_t from = stick.SetPlugged(Throttle, false);

    Notify();
    Sleep(LongerThanTheQuietTime);
    EXPECT_EQ(Count(stick.CallsFrom(from), Method::EnumDevices, Target::Root()), 0u)
        << "a check ran while the About box was open";

    PostMessageW(about, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(program->WaitForRows(Control::DeviceList, StickListed));
    EXPECT_EQ(program->Quit(), 0u);
}

// A save that fails while the program follows the stick by itself is not said in mid-flight,
// but kept for the quit.
TEST_F(Hotplug, ASaveThatFailsInFlightIsToldAtTheQuit) {
    ASSERT_NO_FATAL_FAILURE(ChangeThenUnplugTheStick());
    ExpectNoBox();

    ExpectTheReadOnlyFileToldAtTheQuit();
}

// Plugged back before the quit, the stick's cycle reads the stored settings back, so the quit
// has nothing left to store: only the failure kept from the cycles tells that the change was
// lost.
TEST_F(Hotplug, AChangeLostOverAnUnplugAndAReplugIsToldAtTheQuit) {
    ASSERT_NO_FATAL_FAILURE(ChangeThenUnplugTheStick());
    stick.SetPlugged(Stick, true);
    Notify();
    ASSERT_TRUE(program->WaitForRows(Control::DeviceList, BothListed));
    ASSERT_TRUE(program->WaitForText(Control::SpringEdit, L"70")) << "the stored spring read back";
    ExpectNoBox();

    ExpectTheReadOnlyFileToldAtTheQuit();
}

TEST_F(Hotplug, AQuitRightAfterANoticeEndsCleanly) {
    StartProgram(true, Stored);
    ASSERT_TRUE(AwaitFirstTick());
    stick.SetPlugged(Throttle, false);
    Notify();

    EXPECT_EQ(program->Quit(), 0u);
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
    EXPECT_EQ(program->SettingsFile(), Stored);
}

} // namespace
