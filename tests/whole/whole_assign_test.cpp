// Picking the trim button by pressing it while the button list is open, on the running program
// with a force-feedback stick and a pad: which reads each tick makes, what the lists show, and
// that the press that picks a button never trims.
#include "whole_program.h"

#include <algorithm>

namespace {

using fakedi::Method;
using fakedi::Target;

constexpr int Stick = 0;
constexpr int Pad = 1;

const ExpectedCall PollStick{Method::Poll, Target::Device(Stick)};
const ExpectedCall ReadStick{Method::GetDeviceState, Target::Device(Stick)};
const ExpectedCall PollPad{Method::Poll, Target::Device(Pad)};
const ExpectedCall ReadPad{Method::GetDeviceState, Target::Device(Pad)};

// The settings file with the trim button on that controller.
std::vector<unsigned char> WithTrimButton(int device, int button) {
    std::vector<unsigned char> bytes = InitialSettingsFile;
    bytes[4] = static_cast<unsigned char>(device);
    bytes[8] = static_cast<unsigned char>(button);
    return bytes;
}

class Assigning : public WholeProgram {
protected:
    void SetUp() override {
        ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}), Stick);
        ASSERT_EQ(fakedi::AddDevice(L"Virtual Pad", false, {false, false}), Pad);
        StartProgram();
        ASSERT_TRUE(AwaitFirstTick());
    }

    // Opens the button list as a click on it does; the length of the log just before.
    size_t OpenButtonList() {
        const size_t from = stick.LogLength();
        program->Send(Control::ButtonList, CB_SHOWDROPDOWN, TRUE);
        EXPECT_TRUE(Dropped()) << "the button list did not open";
        return from;
    }
    bool Dropped() const {
        return program->Send(Control::ButtonList, CB_GETDROPPEDSTATE) != 0;
    }
    // The rows the two lists show: the device's, then the button's.
    std::pair<LRESULT, LRESULT> Selected() const {
        return {program->Send(Control::DeviceList, CB_GETCURSEL),
                program->Send(Control::ButtonList, CB_GETCURSEL)};
    }
    // Presses a pad button while the list is open, and waits for the tick that picks it: from
    // the read that saw the press to the new trim controller's first read.
    fakedi::Log PressToAssign(int button) {
        fakedi::Log picked;
        Await(
            stick.SetButton(Pad, button, true),
            [&](const fakedi::Log& log) {
                picked = Slice(log, Find(log, ReadPad.method, Target::Device(Pad)));
                const size_t applied = EndOf(picked, Method::SetParameters, DamperOn(Stick));
                const size_t end = applied == NotFound ? NotFound
                                                       : EndOf(picked, Method::GetDeviceState,
                                                               Target::Device(Pad), 2);
                picked.resize(end == NotFound ? 0 : end);
                return end != NotFound;
            },
            "the pick of pad button " + std::to_string(button + 1));
        return picked;
    }
};

// Each tick while the list is open reads both controllers once, then the trimmer reads its own.
const std::vector<ExpectedCall> ListeningTick = {PollStick, ReadStick, PollPad,
                                                 ReadPad,   PollStick, ReadStick};
// The press found: the pick applies the settings, and the trimmer reads the pad at once.
const std::vector<ExpectedCall> PickingTick = {
    ReadPad,
    {Method::SetParameters, SpringOn(Stick)},
    {Method::SetParameters, FrictionOn(Stick)},
    {Method::SetParameters, DamperOn(Stick)},
    PollPad,
    ReadPad,
};

TEST_F(Assigning, PressingAButtonPicksItAndThatPressNeverTrims) {
    const size_t opened = OpenButtonList();
    const size_t ticks = AwaitCalls(opened, Method::GetDeviceState, Target::Device(Pad), 3);
    ASSERT_NE(ticks, NotFound);
    const fakedi::Log listening = stick.CallsFrom(opened);
    // The first tick after the list opened: the pad's read comes second.
    const size_t padRead = Find(listening, Method::Poll, Target::Device(Pad));
    ASSERT_GE(padRead, 2u);
    EXPECT_TRUE(
        CallsAre(Slice(listening, padRead - 2, padRead - 2 + ListeningTick.size()), ListeningTick));

    ASSERT_TRUE(CallsAre(PressToAssign(6), PickingTick));
    EXPECT_EQ(Selected(), std::make_pair(LRESULT{Pad}, LRESULT{6}));
    EXPECT_FALSE(Dropped()) << "the pick closes the list";

    // Held, then let go: only the trimmer's reads of the pad, and no spring sent.
    const size_t held = stick.LogLength();
    ASSERT_NE(AwaitCalls(held, Method::GetDeviceState, Target::Device(Pad), 3), NotFound);
    const size_t released = stick.SetButton(Pad, 6, false);
    const size_t end = AwaitCalls(released, Method::GetDeviceState, Target::Device(Pad), 3);
    ASSERT_NE(end, NotFound);
    const fakedi::Log afterPick = Slice(stick.CallsFrom(held), 0, end - held);
    const size_t firstPoll = Find(afterPick, Method::Poll, Target::Device(Pad));
    ASSERT_NE(firstPoll, NotFound);
    std::vector<ExpectedCall> padTicks;
    while (firstPoll + padTicks.size() < afterPick.size()) {
        padTicks.push_back(PollPad);
        padTicks.push_back(ReadPad);
    }
    EXPECT_TRUE(CallsAre(Slice(afterPick, firstPoll), padTicks));

    // Pressed again, the new trim button slackens the spring; let go, it re-centres it.
    const size_t slack =
        AwaitCalls(stick.SetButton(Pad, 6, true), Method::SetParameters, SpringOn(Stick));
    ASSERT_NE(slack, NotFound);
    EXPECT_EQ(StrengthOf(stick.CallsFrom(slack - 1).front().effect), 100);
    const size_t recentred =
        AwaitCalls(stick.SetButton(Pad, 6, false), Method::SetParameters, SpringOn(Stick));
    ASSERT_NE(recentred, NotFound);
    EXPECT_EQ(StrengthOf(stick.CallsFrom(recentred - 1).front().effect), 4500);

    EXPECT_EQ(program->Quit(), 0u);
    EXPECT_EQ(program->SettingsFile(), WithTrimButton(Pad, 6));
}

TEST_F(Assigning, AButtonHeldWhenTheListOpensCountsOnlyOncePressedAgain) {
    stick.SetButton(Pad, 2, true);
    const size_t opened = OpenButtonList();
    ASSERT_NE(AwaitCalls(opened, Method::GetDeviceState, Target::Device(Pad), 3), NotFound);
    const size_t released = stick.SetButton(Pad, 2, false);
    ASSERT_NE(AwaitCalls(released, Method::GetDeviceState, Target::Device(Pad), 2), NotFound);
    EXPECT_TRUE(Dropped()) << "held when the list opened, the button picked nothing";
    EXPECT_EQ(Selected(), std::make_pair(LRESULT{Stick}, LRESULT{0}));

    ASSERT_TRUE(CallsAre(PressToAssign(2), PickingTick));
    EXPECT_EQ(Selected(), std::make_pair(LRESULT{Pad}, LRESULT{2}));
    EXPECT_EQ(program->Quit(), 0u);
    EXPECT_EQ(program->SettingsFile(), WithTrimButton(Pad, 2));
}

TEST_F(Assigning, EscapeClosesTheListAndAssignsNothing) {
    const size_t opened = OpenButtonList();
    ASSERT_NE(AwaitCalls(opened, Method::GetDeviceState, Target::Device(Pad)), NotFound);
    program->Send(Control::ButtonList, WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(Dropped()) << "Esc closes the list";

    // The ticks read the trim controller only, and the press changes nothing.
    const size_t pressed = stick.SetButton(Pad, 6, true);
    const size_t end = AwaitCalls(pressed, Method::GetDeviceState, Target::Device(Stick), 4);
    ASSERT_NE(end, NotFound);
    const fakedi::Log closed = Slice(stick.CallsFrom(pressed), 0, end - pressed);
    EXPECT_EQ(Count(closed, Method::Poll, Target::Device(Pad)), 0u) << fakedi::DescribeLog();
    EXPECT_EQ(Selected(), std::make_pair(LRESULT{Stick}, LRESULT{0}));
    EXPECT_EQ(program->Quit(), 0u);
    EXPECT_EQ(program->SettingsFile(), InitialSettingsFile);
}

} // namespace
