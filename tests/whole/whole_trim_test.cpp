// The running program's trimmers and settings, driven through the virtual stick and the
// window: the trim button, the hat, a slider drag, and the pace of the idle ticks.
#include "whole_program.h"

#include <commctrl.h>

#include <algorithm>

namespace {

using fakedi::Method;
using fakedi::Target;

constexpr int Stick = 0;
constexpr LONG Centre = 32767;
constexpr DWORD HatRight = 9000;

// The calls from the first read of the device on: the first poll that saw an input changed
// just before the calls began.
fakedi::Log FromFirstRead(const fakedi::Log& calls, const Target& device) {
    return Slice(calls, Find(calls, Method::GetDeviceState, device));
}

fakedi::Log Updates(const fakedi::Log& calls) {
    fakedi::Log updates;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(updates),
                 [](const fakedi::Call& c) { return c.method == Method::SetParameters; });
    return updates;
}

class Trimming : public WholeProgram {
protected:
    void SetUp() override {
        ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}), Stick);
        stick.SetAxes(Stick, Centre, Centre);
        StartProgram();
        ASSERT_TRUE(AwaitFirstTick());
    }

    // Waits for `updates` spring updates from the first read of the stick after `from` on;
    // the calls from that read up to the last of them.
    fakedi::Log AwaitSteps(size_t from, size_t updates, const std::string& what) {
        fakedi::Log steps;
        Await(
            from,
            [&](const fakedi::Log& log) {
                steps = FromFirstRead(log, Target::Device(Stick));
                const size_t end = EndOf(steps, Method::SetParameters, SpringOn(Stick), updates);
                steps.resize(end == NotFound ? 0 : end);
                return end != NotFound;
            },
            what);
        return steps;
    }

    // Presses or releases the trim button; the calls from the read that saw it up to the
    // spring update that follows.
    fakedi::Log PressTrimButton(bool pressed) {
        return AwaitSteps(stick.SetButton(Stick, 0, pressed), 1,
                          pressed ? "the press of the trim button" : "its release");
    }
};

TEST_F(Trimming, TrimButtonSlackensTheSpringThenRecentresItAtTheStick) {
    stick.SetAxes(Stick, 49151, 16384);

    const fakedi::Log pressed = PressTrimButton(true);
    ASSERT_TRUE(CallsAre(pressed, {{Method::GetDeviceState, Target::Device(Stick)},
                                   {Method::SetParameters, SpringOn(Stick)}}));
    const fakedi::Call& slack = pressed.back();
    EXPECT_EQ(StrengthOf(slack.effect), 100) << fakedi::Describe(slack);
    EXPECT_EQ(OffsetOf(slack.effect, 0), 0) << "the centre stays where it was";
    EXPECT_EQ(OffsetOf(slack.effect, 1), 0);
    EXPECT_EQ(slack.flags, static_cast<DWORD>(DIEP_TYPESPECIFICPARAMS | DIEP_START));

    // Held, the button sends nothing more.
    const size_t held = stick.LogLength();
    ASSERT_NE(AwaitCalls(held, Method::GetDeviceState, Target::Device(Stick), 3), NotFound);
    EXPECT_EQ(Count(stick.CallsFrom(held), Method::SetParameters, SpringOn(Stick)), 0u);

    // The release is seen by the instantaneous trimmer's read, and the same tick reads the
    // stick's position and sends the spring there at full strength.
    const fakedi::Log released = PressTrimButton(false);
    ASSERT_TRUE(CallsAre(released, {{Method::GetDeviceState, Target::Device(Stick)},
                                    {Method::Poll, Target::Device(Stick)},
                                    {Method::GetDeviceState, Target::Device(Stick)},
                                    {Method::SetParameters, SpringOn(Stick)}}));
    const fakedi::Call& recentred = released.back();
    EXPECT_EQ(StrengthOf(recentred.effect), 4500) << fakedi::Describe(recentred);
    EXPECT_EQ(OffsetOf(recentred.effect, 0), 4999);
    EXPECT_EQ(OffsetOf(recentred.effect, 1), -4999);
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Trimming, ProgressiveTrimmerStepsBy125AndStopsAtTheBound) {
    // The instantaneous trimmer brings the centre near the bound: 64552 gives 9700.
    stick.SetAxes(Stick, 64552, Centre);
    PressTrimButton(true);
    const fakedi::Log recentred = PressTrimButton(false);
    ASSERT_FALSE(recentred.empty());
    ASSERT_EQ(OffsetOf(recentred.back().effect, 0), 9700) << fakedi::Describe(recentred.back());

    const size_t chosen = stick.LogLength();
    program->Command(ProgressiveCommand);
    ASSERT_NE(AwaitCalls(chosen, Method::SetParameters, DamperOn(Stick)), NotFound);

    const fakedi::Log steps =
        AwaitSteps(stick.SetHat(Stick, HatRight), 4, "four steps of the progressive trimmer");
    // One read and one spring update a tick: the instantaneous trimmer no longer polls.
    std::vector<ExpectedCall> expected;
    for (int tick = 0; tick < 4; ++tick) {
        if (tick > 0) {
            expected.push_back({Method::Poll, Target::Device(Stick)});
        }
        expected.push_back({Method::GetDeviceState, Target::Device(Stick)});
        expected.push_back({Method::SetParameters, SpringOn(Stick)});
    }
    ASSERT_TRUE(CallsAre(steps, expected));
    const LONG centres[] = {9825, 9950, 10000, 10000};
    const fakedi::Log updates = Updates(steps);
    for (size_t i = 0; i < updates.size(); ++i) {
        SCOPED_TRACE("tick " + std::to_string(i + 1) + ": " + fakedi::Describe(updates[i]));
        EXPECT_EQ(OffsetOf(updates[i].effect, 0), centres[i]);
        EXPECT_EQ(OffsetOf(updates[i].effect, 1), 0);
        EXPECT_EQ(StrengthOf(updates[i].effect), 4500);
    }
    EXPECT_EQ(program->Quit(), 0u);
    std::vector<unsigned char> saved = InitialSettingsFile;
    saved[25] = 2; // the progressive trimmer
    EXPECT_EQ(program->SettingsFile(), saved);
}

TEST_F(Trimming, SpringSliderDragSendsAllThreeEffectsAtEachStep) {
    const int drag[] = {55, 53, 50, 47, 45};
    const size_t from = stick.LogLength();
    for (int position : drag) {
        program->MoveSlider(Control::SpringSlider, position);
        EXPECT_EQ(program->Text(Control::SpringEdit), std::to_wstring(position));
    }
    EXPECT_EQ(program->Text(Control::SpringEdit), L"45");

    // Each step has been handled by the time the sent message returns.
    const fakedi::Log updates = Updates(stick.CallsFrom(from));
    ASSERT_EQ(updates.size(), 3 * std::size(drag)) << fakedi::DescribeLog();
    for (size_t step = 0; step < std::size(drag); ++step) {
        SCOPED_TRACE("step to " + std::to_string(drag[step]));
        const fakedi::Log sent(updates.begin() + static_cast<ptrdiff_t>(3 * step),
                               updates.begin() + static_cast<ptrdiff_t>(3 * step + 3));
        EXPECT_TRUE(CallsAre(sent, {{Method::SetParameters, SpringOn(Stick)},
                                    {Method::SetParameters, FrictionOn(Stick)},
                                    {Method::SetParameters, DamperOn(Stick)}}));
        EXPECT_EQ(StrengthOf(sent[0].effect), drag[step] * 100);
        EXPECT_EQ(StrengthOf(sent[1].effect), 0);
        EXPECT_EQ(StrengthOf(sent[2].effect), 8000);
    }
    EXPECT_EQ(program->Quit(), 0u);
}

// The trim button on a second controller, so that each tick begins with its read.
class Ticking : public WholeProgram {
protected:
    static constexpr int Pad = 1;
    void SetUp() override {
        ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}), Stick);
        ASSERT_EQ(fakedi::AddDevice(L"Virtual Pad", false, {false, false}), Pad);
        StartProgram();
        ASSERT_TRUE(AwaitFirstTick());
    }
};

TEST_F(Ticking, AboutTwentyTicksASecondWithAtMostThreePollsAndTwoSpringUpdates) {
    const size_t chosen = stick.LogLength();
    program->SelectRow(Control::DeviceList, Pad);
    program->Command(BothCommand);
    const size_t from = AwaitCalls(chosen, Method::SetParameters, DamperOn(Stick), 2);
    ASSERT_NE(from, NotFound);

    // A press and release of the pad's button 1 within the measured ticks: the tick of the
    // release makes the most calls a tick can make.
    AwaitCalls(from, Method::Poll, Target::Device(Pad), 5);
    Await(
        stick.SetButton(Pad, 0, true),
        [](const fakedi::Log& log) {
            return std::any_of(log.begin(), log.end(), [](const fakedi::Call& c) {
                return c.method == Method::SetParameters && StrengthOf(c.effect) == 100;
            });
        },
        "the slack spring");
    stick.SetButton(Pad, 0, false);
    constexpr size_t Ticks = 31;
    ASSERT_NE(AwaitCalls(from, Method::Poll, Target::Device(Pad), Ticks + 1), NotFound);

    const fakedi::Log log = stick.CallsFrom(from);
    std::vector<size_t> starts;
    for (size_t at = Find(log, Method::Poll, Target::Device(Pad)); starts.size() <= Ticks;
         at = Find(log, Method::Poll, Target::Device(Pad), at + 1)) {
        starts.push_back(at);
    }
    bool fullTick = false;
    for (size_t t = 0; t < Ticks; ++t) {
        const fakedi::Log tick = Slice(log, starts[t], starts[t + 1]);
        const size_t polls = Count(tick, Method::Poll, Target::Device(Pad)) +
                             Count(tick, Method::Poll, Target::Device(Stick));
        const size_t springUpdates = Count(tick, Method::SetParameters, SpringOn(Stick));
        EXPECT_LE(polls, 3u) << "tick " << t;
        EXPECT_LE(springUpdates, 2u) << "tick " << t;
        fullTick = fullTick || (polls == 3 && springUpdates == 2);
    }
    EXPECT_TRUE(fullTick) << "no tick re-centred and stepped the spring:\n"
                          << fakedi::DescribeLog();
    const double seconds = fakedi::SecondsBetween(log[starts.front()], log[starts[Ticks]]);
    const double perSecond = Ticks / seconds;
    EXPECT_GE(perSecond, 12.0) << Ticks << " ticks in " << seconds << " s";
    EXPECT_LE(perSecond, 22.0) << Ticks << " ticks in " << seconds << " s";
    EXPECT_EQ(program->Quit(), 0u);
    std::vector<unsigned char> saved = InitialSettingsFile;
    saved[4] = Pad; // the trim button's controller
    saved[25] = 3;  // both trimmers
    EXPECT_EQ(program->SettingsFile(), saved);
}

} // namespace
