// Picking the trim button by pressing it: which list opens the listening, which reads count as a
// press, and how the press is kept from the trimmer.
#include "call_table.h"
#include "fake_dinput.h"
#include "program_fixture.h"

#include "controller/button_assign.h"
#include "controller/idle_tick.h"
#include "controller/init_cycle.h"
#include "input/game_controllers.h"
#include "state/controller_state.h"
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fakedi::Method;
using fakedi::Target;

constexpr int Stick = 0;
constexpr int Pad = 1;

class Assignment : public testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        ASSERT_TRUE(CreateTestMainWindow());
        ASSERT_EQ(fakedi::AddDevice(L"Force Stick", true, {true, true}), Stick);
        ASSERT_EQ(fakedi::AddDevice(L"Pad", false, {false, false}), Pad);
        InitForceFeedback(true);
        fakedi::ClearLog();
    }
    void TearDown() override {
        FreeDirectInput();
        DestroyTestMainWindow();
    }
    void Notify(HWND list, WORD code) {
        SendMessageW(viewState.mainWindow, WM_COMMAND, MAKEWPARAM(0, code),
                     reinterpret_cast<LPARAM>(list));
    }
    void Press(int k, int button, bool pressed) {
        fakedi::State(k).rgbButtons[button] = pressed ? 0x80 : 0x00;
    }
    ScratchDirectory directory{L"assignment"};
};

TEST_F(Assignment, OnlyTheButtonListListens) {
    const struct {
        const char* name;
        HWND ViewState::*list;
        WORD code;
        bool listening;
    } steps[] = {
        {"device list opens", &ViewState::deviceList, CBN_DROPDOWN, false},
        {"button list opens", &ViewState::buttonList, CBN_DROPDOWN, true},
        {"device list closes", &ViewState::deviceList, CBN_CLOSEUP, true},
        {"button list closes", &ViewState::buttonList, CBN_CLOSEUP, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        Notify(viewState.*step.list, step.code);
        EXPECT_EQ(assignState.listening, step.listening);
    }
}

// Only a read that saw the button up and then one that saw it down make a press.
TEST_F(Assignment, ReadsThatFindNothingOrANewControllerPickNothing) {
    BeginAssignment();
    StepAssignment();
    Press(Stick, 3, true);
    fakedi::Queue(Method::GetDeviceState, Target::Device(Stick), DIERR_INPUTLOST);
    fakedi::ClearLog();
    StepAssignment();
    EXPECT_TRUE(CallsAre(LoggedCalls(), {{Method::Poll, Target::Device(Stick)},
                                         {Method::GetDeviceState, Target::Device(Stick)},
                                         {Method::Poll, Target::Device(Pad)},
                                         {Method::GetDeviceState, Target::Device(Pad)}}));
    EXPECT_TRUE(assignState.listening) << "a failed read is no press";

    // A re-initialization puts new objects in the rows: what they hold is no press either.
    Press(Pad, 5, true);
    ReleaseDevices();
    ASSERT_EQ(EnumerateGameControllers(), S_OK);
    StepAssignment();
    EXPECT_TRUE(assignState.listening) << "held on a controller first read now";

    Press(Pad, 5, false);
    StepAssignment();
    Press(Pad, 5, true);
    StepAssignment();
    EXPECT_FALSE(assignState.listening);
    EXPECT_EQ(controllerState.live.deviceIndex, Pad);
    EXPECT_EQ(controllerState.live.buttonIndex, 5);
}

// The press is the trimmer's only when the trimmer's own read saw it first, on the button it
// watches: the spring is slack then, and its release has to re-centre it.
TEST_F(Assignment, ThePressIsClaimedUnlessTheTrimmerActedOnItFirst) {
    const struct {
        const char* name;
        int device;
        int button;
        ButtonEdge before; // what the trimmer's reads left
        int32_t instantTrimmerOn;
        ButtonEdge after;
    } cases[] = {
        {"the trim button, seen first by the trimmer", Stick, 0, Held, 1, Held},
        {"the trim button, seen first here", Stick, 0, Up, 1, Claimed},
        {"the trim button, the trimmer off", Stick, 0, Held, 0, Claimed},
        {"another button of the trim controller", Stick, 4, Held, 1, Claimed},
        {"a button of another controller", Pad, 0, Up, 1, Claimed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controllerState.live.deviceIndex = Stick;
        controllerState.live.buttonIndex = 0;
        controllerState.instantTrimmerOn = c.instantTrimmerOn;
        Press(c.device, c.button, false);
        BeginAssignment();
        StepAssignment();
        Press(c.device, c.button, true);
        inputContext.buttonEdges[c.device][c.button] = c.before;
        StepAssignment();
        EXPECT_FALSE(assignState.listening);
        EXPECT_EQ(controllerState.live.deviceIndex, c.device);
        EXPECT_EQ(controllerState.live.buttonIndex, c.button);
        EXPECT_EQ(inputContext.buttonEdges[c.device][c.button], c.after);
        Press(c.device, c.button, false);
    }
}

// Pressing the trim button itself while the list is open picks it again and never trims: in
// each tick the assignment reads the controllers before the trimmer does.
TEST_F(Assignment, PickingTheTrimButtonAgainNeverTrims) {
    controllerState.initPending = 0;
    ASSERT_EQ(controllerState.instantTrimmerOn, 1);
    ASSERT_EQ(controllerState.live.deviceIndex, Stick);
    ASSERT_EQ(controllerState.live.buttonIndex, 0);
    const ExpectedCall pollStick{Method::Poll, Target::Device(Stick)};
    const ExpectedCall readStick{Method::GetDeviceState, Target::Device(Stick)};
    const struct {
        const char* name;
        bool pressed;
        bool listening; // after the tick
        std::vector<ExpectedCall> calls;
    } ticks[] = {
        {"list open, nothing pressed",
         false,
         true,
         {pollStick,
          readStick,
          {Method::Poll, Target::Device(Pad)},
          {Method::GetDeviceState, Target::Device(Pad)},
          pollStick,
          readStick}},
        {"the trim button pressed: picked, then the trimmer reads",
         true,
         false,
         {pollStick,
          readStick,
          {Method::SetParameters, SpringOn(Stick)},
          {Method::SetParameters, FrictionOn(Stick)},
          {Method::SetParameters, DamperOn(Stick)},
          pollStick,
          readStick}},
        {"still held: no slack spring", true, false, {pollStick, readStick}},
        {"let go: no re-centring", false, false, {pollStick, readStick}},
        {"pressed again: it trims",
         true,
         false,
         {pollStick, readStick, {Method::SetParameters, SpringOn(Stick)}}},
    };
    Notify(viewState.buttonList, CBN_DROPDOWN);
    for (const auto& tick : ticks) {
        SCOPED_TRACE(tick.name);
        Press(Stick, 0, tick.pressed);
        fakedi::ClearLog();
        IdleTick();
        EXPECT_TRUE(CallsAre(LoggedCalls(), tick.calls));
        EXPECT_EQ(assignState.listening, tick.listening);
    }
    EXPECT_FALSE(controllerState.trimArmed) << "the last press slackened the spring";
}

} // namespace
