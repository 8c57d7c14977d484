// The program's life from start to quit, run as a user runs it: the first initialization, the
// quit sequence, "&Init DirectInput", and starts without a usable joystick.
#include "box_texts.h"
#include "whole_program.h"

#include <commctrl.h>

#include <algorithm>

namespace {

using fakedi::Method;
using fakedi::Target;

constexpr int Stick = 0;
constexpr int Throttle = 1;

// The first initialization with the stick and the throttle attached, up to the first trimmer
// step: create and list, set both up, the stick for force feedback, then damper, friction and
// spring, each started at once, then both acquired and the three started again.
const std::vector<ExpectedCall> Initialization = {
    {Method::DirectInput8Create, NoObject},
    {Method::EnumDevices, Target::Root()},
    {Method::CreateDevice, Target::Root(), {}, Target::Device(Stick)},
    {Method::CreateDevice, Target::Root(), {}, Target::Device(Throttle)},
    {Method::SetDataFormat, Target::Device(Stick)},
    {Method::SetCooperativeLevel, Target::Device(Stick)},
    {Method::SetDataFormat, Target::Device(Throttle)},
    {Method::SetCooperativeLevel, Target::Device(Throttle)},
    {Method::SetProperty, Target::Device(Stick)},
    {Method::EnumObjects, Target::Device(Stick)},
    {Method::CreateEffect, Target::Device(Stick), {}, DamperOn(Stick)},
    {Method::Start, DamperOn(Stick)},
    {Method::CreateEffect, Target::Device(Stick), {}, FrictionOn(Stick)},
    {Method::Start, FrictionOn(Stick)},
    {Method::CreateEffect, Target::Device(Stick), {}, SpringOn(Stick)},
    {Method::Start, SpringOn(Stick)},
    {Method::Acquire, Target::Device(Stick)},
    {Method::Acquire, Target::Device(Throttle)},
    {Method::Start, SpringOn(Stick)},
    {Method::Start, DamperOn(Stick)},
    {Method::Start, FrictionOn(Stick)},
};

bool IsTickCall(const fakedi::Call& call) {
    return call.method == Method::Poll || call.method == Method::GetDeviceState;
}

class Session : public WholeProgram {
protected:
    void SetUp() override {
        ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true, false}), Stick);
        ASSERT_EQ(fakedi::AddDevice(L"Virtual Throttle", false, {false, false, false}), Throttle);
    }

    // Holds the trim button with the stick at (x, y) and lets it go; the re-centred spring.
    fakedi::Call Trim(LONG x, LONG y) {
        stick.SetAxes(Stick, x, y);
        AwaitCalls(stick.SetButton(Stick, 0, true), Method::SetParameters, SpringOn(Stick));
        const size_t released = stick.SetButton(Stick, 0, false);
        const size_t end = AwaitCalls(released, Method::SetParameters, SpringOn(Stick));
        return end == NotFound ? fakedi::Call{} : stick.CallsFrom(end - 1).front();
    }
};

TEST_F(Session, FirstStartWithoutSettingsFilePlaysTheInitialSettings) {
    StartProgram();
    ASSERT_TRUE(AwaitFirstTick());
    wchar_t title[32] = {};
    GetWindowTextW(program->Window(), title, 32);
    EXPECT_STREQ(title, L"Quelna");

    const fakedi::Log log = stick.CallsFrom(0);
    const fakedi::Log initialization =
        Slice(log, 0, Find(log, Method::Poll, Target::Device(Stick)));
    ASSERT_TRUE(CallsAre(initialization, Initialization));
    for (const fakedi::Call& call : initialization) {
        SCOPED_TRACE(fakedi::Describe(call));
        if (call.method == Method::SetCooperativeLevel) {
            EXPECT_EQ(call.hwnd, reinterpret_cast<uintptr_t>(program->Window()));
            // The stick keeps its forces to itself; the throttle is shared.
            EXPECT_EQ(call.flags, call.self.device == Stick
                                      ? static_cast<DWORD>(DISCL_EXCLUSIVE | DISCL_BACKGROUND)
                                      : static_cast<DWORD>(DISCL_NONEXCLUSIVE | DISCL_BACKGROUND));
        }
    }
    const struct {
        const GUID* type;
        LONG strength;
    } effects[] = {{&GUID_Damper, 8000}, {&GUID_Friction, 0}, {&GUID_Spring, 4500}};
    const fakedi::Log created = fakedi::Calls(Method::CreateEffect);
    ASSERT_EQ(created.size(), std::size(effects));
    for (size_t i = 0; i < created.size(); ++i) {
        SCOPED_TRACE(fakedi::Describe(created[i]));
        EXPECT_TRUE(IsEqualGUID(created[i].guid, *effects[i].type));
        EXPECT_EQ(StrengthOf(created[i].effect), effects[i].strength);
        EXPECT_EQ(created[i].effect.cAxes, 2u) << "the stick has two force-feedback axes";
        EXPECT_EQ(OffsetOf(created[i].effect, 0), 0);
        EXPECT_EQ(OffsetOf(created[i].effect, 1), 0);
    }

    EXPECT_EQ(program->Text(Control::SpringEdit), L"45");
    EXPECT_EQ(program->Text(Control::DamperEdit), L"80");
    EXPECT_EQ(program->Text(Control::FrictionEdit), L"0");
    EXPECT_EQ(program->Send(Control::SpringSlider, TBM_GETPOS), 45);
    EXPECT_EQ(program->Send(Control::DamperSlider, TBM_GETPOS), 80);
    EXPECT_EQ(program->Send(Control::FrictionSlider, TBM_GETPOS), 0);
    const std::vector<std::wstring> listed = {L"Virtual FFB Stick", L"Virtual Throttle"};
    EXPECT_EQ(program->ListRows(Control::DeviceList), listed);
    EXPECT_EQ(program->Send(Control::DeviceList, CB_GETCURSEL), 0);
    EXPECT_EQ(program->Send(Control::ButtonList, CB_GETCURSEL), 0);

    EXPECT_EQ(program->Quit(), 0u);
    EXPECT_EQ(program->SettingsFile(), InitialSettingsFile);
}

TEST_F(Session, QuitStopsThenReleasesEverythingOnceAndSaves) {
    StartProgram();
    ASSERT_TRUE(AwaitFirstTick());
    const size_t from = stick.LogLength();

    EXPECT_EQ(program->Quit(), 0u);

    // The last trimmer steps, then the quit sequence.
    const fakedi::Log log = stick.CallsFrom(from);
    const auto quitting = std::find_if_not(log.begin(), log.end(), IsTickCall);
    const std::vector<ExpectedCall> quit = {
        {Method::Stop, SpringOn(Stick)},
        {Method::Stop, DamperOn(Stick)},
        {Method::Stop, FrictionOn(Stick)},
    };
    EXPECT_TRUE(CallsAre(fakedi::Log(quitting, log.end()), quit + StickAndThrottleRelease));
    // Unacquired, the stick gets its own centring back before it is let go.
    const auto centring = std::find_if(quitting, log.end(), [](const fakedi::Call& call) {
        return call.method == Method::SetProperty;
    });
    ASSERT_NE(centring, log.end());
    EXPECT_EQ(centring->propDword, static_cast<DWORD>(DIPROPAUTOCENTER_ON));
    EXPECT_EQ(
        fakedi::Describe(fakedi::ReleaseOrder()),
        "effect 2 (spring), effect 0 (damper), effect 1 (friction), device 0, device 1, root");
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
    EXPECT_EQ(program->SettingsFile(), InitialSettingsFile);
}

TEST_F(Session, InitDirectInputKeepsTheSettingsAndCentresTheTrims) {
    StartProgram();
    ASSERT_TRUE(AwaitFirstTick());
    size_t from = stick.LogLength();
    program->MoveSlider(Control::DamperSlider, 30);
    program->ClickSwapBox();
    AwaitCalls(from, Method::SetParameters, DamperOn(Stick), 2);
    // Swapped, the spring's centre on X is the Y trim, and on Y the X trim negated.
    const fakedi::Call trimmed = Trim(49151, 16384);
    EXPECT_EQ(OffsetOf(trimmed.effect, 0), -4999) << fakedi::Describe(trimmed);
    EXPECT_EQ(OffsetOf(trimmed.effect, 1), -4999) << fakedi::Describe(trimmed);

    from = stick.LogLength();
    program->Command(InitDirectInputCommand);
    fakedi::Log cycle;
    ASSERT_TRUE(Await(
        from,
        [&](const fakedi::Log& log) {
            const size_t start = Find(log, Method::Unacquire, Target::Device(Stick));
            const size_t end = Find(log, Method::Poll, Target::Device(Stick), start);
            cycle = Slice(log, start, end);
            return start != NotFound && end != NotFound;
        },
        "the release and the new initialization"));
    ASSERT_TRUE(CallsAre(cycle, StickAndThrottleRelease + Initialization));
    const struct {
        const GUID* type;
        LONG strength;
    } effects[] = {{&GUID_Damper, 3000}, {&GUID_Friction, 0}, {&GUID_Spring, 4500}};
    size_t next = 0;
    for (const auto& effect : effects) {
        next = Find(cycle, Method::CreateEffect, Target::Device(Stick), next);
        ASSERT_NE(next, NotFound);
        SCOPED_TRACE(fakedi::Describe(cycle[next]));
        EXPECT_TRUE(IsEqualGUID(cycle[next].guid, *effect.type));
        EXPECT_EQ(StrengthOf(cycle[next].effect), effect.strength);
        ++next;
    }
    EXPECT_EQ(program->Text(Control::DamperEdit), L"30");
    EXPECT_EQ(program->Send(Control::SwapBox, BM_GETCHECK), BST_CHECKED);

    // The next settings change sends the spring centred again, with the settings kept.
    from = stick.LogLength();
    program->MoveSlider(Control::FrictionSlider, 10);
    const size_t end = AwaitCalls(from, Method::SetParameters, DamperOn(Stick));
    ASSERT_NE(end, NotFound);
    const fakedi::Log step = Slice(stick.CallsFrom(from), 0, end - from);
    const std::vector<ExpectedCall> sent = {
        {Method::SetParameters, SpringOn(Stick)},
        {Method::SetParameters, FrictionOn(Stick)},
        {Method::SetParameters, DamperOn(Stick)},
    };
    fakedi::Log updates;
    std::copy_if(step.begin(), step.end(), std::back_inserter(updates),
                 [](const fakedi::Call& c) { return !IsTickCall(c); });
    ASSERT_TRUE(CallsAre(updates, sent));
    EXPECT_EQ(StrengthOf(updates[0].effect), 4500);
    EXPECT_EQ(OffsetOf(updates[0].effect, 0), 0);
    EXPECT_EQ(OffsetOf(updates[0].effect, 1), 0);
    EXPECT_EQ(StrengthOf(updates[1].effect), 1000);
    EXPECT_EQ(StrengthOf(updates[2].effect), 3000);

    EXPECT_EQ(program->Quit(), 0u);
    std::vector<unsigned char> saved = InitialSettingsFile;
    saved[16] = 30; // damper
    saved[20] = 10; // friction
    saved[24] = 1;  // swapped
    EXPECT_EQ(program->SettingsFile(), saved);
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
}

// The world's lock lies in the shared mapping: while this process holds it, the program's next
// call waits, and goes on once it is given back.
TEST_F(Session, ProgramWaitsWhileTheTestHoldsTheWorldsLock) {
    StartProgram();
    ASSERT_TRUE(AwaitFirstTick());
    program->Send(Control::SpringSlider, TBM_SETPOS, TRUE, 60);
    size_t held = 0;
    {
        fakedi::core::Guard guard;
        held = fakedi::world->callCount;
        // The slider step sends the effects their parameters, which needs the lock. It is
        // posted: a sent message that timed out before the program took it would be dropped,
        // and the program may be waiting for the lock in its tick already.
        ASSERT_TRUE(PostMessageW(program->Window(), WM_HSCROLL, TB_THUMBTRACK,
                                 reinterpret_cast<LPARAM>(program->Of(Control::SpringSlider))));
        Sleep(300);
        EXPECT_EQ(fakedi::world->callCount, held) << "a call ran through while the lock was held";
    }
    const size_t end = AwaitCalls(held, Method::SetParameters, DamperOn(Stick));
    ASSERT_NE(end, NotFound);
    const size_t spring = Find(stick.CallsFrom(held), Method::SetParameters, SpringOn(Stick));
    ASSERT_NE(spring, NotFound);
    EXPECT_EQ(StrengthOf(stick.CallsFrom(held)[spring].effect), 6000);
    EXPECT_EQ(program->Quit(), 0u);
}

// Starts that find no usable joystick: the program says so, reads no settings, stays usable
// and still writes its settings at quit.
TEST_F(WholeProgram, StartWithoutUsableJoystickReportsItAndKeepsRunning) {
    const struct {
        const char* name;
        bool virtualStick; // false: Wine's own DirectInput, which finds no joystick here
        const wchar_t* message;
        std::vector<std::wstring> listed;
        bool exitFromMenu; // else the window is closed
    } cases[] = {
        {"NoJoystick", false, NoJoystickText, {}, false},
        {"NoForceFeedback", true, NoForceFeedbackText, {L"Virtual Gamepad"}, true},
    };
    std::vector<unsigned char> stored = InitialSettingsFile;
    stored[12] = 70; // spring
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakedi::Reset();
        if (c.virtualStick) {
            ASSERT_EQ(fakedi::AddDevice(L"Virtual Gamepad", false, {false, false}), 0);
        }
        StartProgram(c.virtualStick, stored, c.name);
        HWND box = program->WaitForMessageBox(20000);
        ASSERT_NE(box, nullptr) << "no message box";
        const ModalBox shown = ReadBox(box);
        EXPECT_EQ(shown.caption, L"Quelna");
        EXPECT_TRUE(shown.Shows(c.message)) << std::string(c.name);
        PostMessageW(box, WM_COMMAND, IDOK, 0);

        // Once the box is closed the view lists the controllers; it shows the stored settings,
        // which need no stick to be read.
        ASSERT_TRUE(LooksUntil([&] { return program->WaitForMessageBox(0) == nullptr; }))
            << "the box stays";
        EXPECT_TRUE(program->WaitForRows(Control::DeviceList, c.listed));
        EXPECT_EQ(program->Text(Control::SpringEdit), L"70");
        EXPECT_EQ(program->Text(Control::DamperEdit), L"80");
        program->MoveSlider(Control::SpringSlider, 30);
        EXPECT_EQ(program->Text(Control::SpringEdit), L"30");

        if (c.exitFromMenu) {
            program->Command(ExitCommand);
            EXPECT_EQ(program->WaitForExit(), 0u);
        } else {
            EXPECT_EQ(program->Quit(), 0u);
        }
        std::vector<unsigned char> saved = InitialSettingsFile;
        saved[12] = 30;
        EXPECT_EQ(program->SettingsFile(), saved);
        if (c.virtualStick) {
            // Listed and acquired, but neither set up nor given effects.
            const std::vector<ExpectedCall> expected = {
                {Method::DirectInput8Create, NoObject},
                {Method::EnumDevices, Target::Root()},
                {Method::CreateDevice, Target::Root(), {}, Target::Device(0)},
                {Method::Acquire, Target::Device(0)},
                {Method::Unacquire, Target::Device(0)},
                {Method::Release, Target::Device(0)},
                {Method::Release, Target::Root()},
            };
            fakedi::Log calls = stick.CallsFrom(0);
            std::erase_if(calls, IsTickCall);
            EXPECT_TRUE(CallsAre(calls, expected));
            std::string why;
            EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
        }
        program.reset();
    }
}

} // namespace
