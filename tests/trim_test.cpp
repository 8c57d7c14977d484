// The instantaneous and the progressive trimmer: which devices they read, what spring they send
// and how the trim state moves, against the DirectInput double's call log.
#include "call_table.h"
#include "fake_dinput.h"
#include "program_fixture.h"

#include "controller/force_trim.h"
#include "controller/idle_tick.h"
#include "input/condition_effects.h"
#include "input/game_controllers.h"
#include "state/controller_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fakedi::Method;
using fakedi::Target;

// A DirectInput hat reports its angle in hundredths of a degree clockwise from up, so 0 means
// pushed up, not idle. A hat at rest needs this separate all-ones value.
constexpr DWORD HatCentred = 0xFFFFFFFF;
constexpr DWORD UpdateFlags = 0x20000100; // DIEP_TYPESPECIFICPARAMS | DIEP_START

// What one SetParameters of the spring carries.
struct Spring {
    // Offsets belong to conditions 0 and 1 in this order. They equal trimX and trimY while the
    // axes are not swapped; with swapAxes set, offsetX carries trimY and offsetY carries the
    // negated trimX.
    LONG offsetX;
    LONG offsetY;
    // One number covers both coefficients and both saturations, which must all agree: 4500 for the
    // firm spring, 100 for the slack one.
    LONG strength;
};

// The method and the condition count are checked fatally before the loop, since the loop indexes
// two conditions. A fatal failure returns from this helper only, so the caller's later checks
// still run.
void ExpectSpring(const fakedi::Call& call, const Spring& want) {
    SCOPED_TRACE(fakedi::Describe(call));
    ASSERT_EQ(call.method, Method::SetParameters);
    EXPECT_EQ(call.flags, UpdateFlags);
    ASSERT_EQ(call.effect.conditionCount, 2);
    const LONG offsets[2] = {want.offsetX, want.offsetY};
    for (int i = 0; i < 2; ++i) {
        const DICONDITION& c = call.effect.conditions[i];
        SCOPED_TRACE("condition " + std::to_string(i));
        EXPECT_EQ(c.lOffset, offsets[i]);
        EXPECT_EQ(c.lPositiveCoefficient, want.strength);
        EXPECT_EQ(c.lNegativeCoefficient, want.strength);
        // The saturations are DWORD while the wanted strength is a LONG; the cast keeps the
        // comparison between unsigned values.
        EXPECT_EQ(c.dwPositiveSaturation, static_cast<DWORD>(want.strength));
        EXPECT_EQ(c.dwNegativeSaturation, static_cast<DWORD>(want.strength));
        EXPECT_EQ(c.lDeadBand, 0);
    }
}

// The springs sent, in order, compared with the expected ones.
void ExpectSprings(const std::vector<Spring>& want) {
    // The filter goes by method alone, so an update sent to some other effect would be counted
    // too. Which effect was addressed is checked separately, by comparing the log with
    // SpringOn(stick). An empty expectation therefore demands that no effect was updated at all.
    const std::vector<fakedi::Call> sent = fakedi::Calls(Method::SetParameters);
    // The sizes must match before the loop starts, because want is indexed with positions taken
    // from sent.
    ASSERT_EQ(sent.size(), want.size()) << fakedi::DescribeLog();
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE("spring update " + std::to_string(i + 1));
        ExpectSpring(sent[i], want[i]);
    }
}

// The usual set-up: a pad without force feedback in row 0, the force-feedback stick in row 1,
// with its effects created as the initialization creates them. The log starts empty.
class Trimmer : public testing::Test {
protected:
    // The order matters: the reset comes before the devices are added, the enumeration needs the
    // devices in place, and the effects are created once the force-feedback device is chosen.
    // Clearing the log last keeps the set-up calls out of what each test compares.
    void SetUp() override {
        ResetProgramState();
        pad = fakedi::AddDevice(L"Pad", false, {false, false});
        stick = fakedi::AddDevice(L"Stick", true, {true, true});
        ASSERT_EQ(EnumerateGameControllers(), S_OK);
        ASSERT_EQ(SetUpForceFeedbackDevice(), S_OK);
        ASSERT_EQ(CreateConditionEffects(), S_OK);
        fakedi::ClearLog();
    }

    // The calls of one read that succeeds at once: no Acquire appears between the two. The
    // argument is the index the double gave the device, not a row of DeviceTable.
    std::vector<ExpectedCall> Read(int k) const {
        return {{Method::Poll, Target::Device(k)}, {Method::GetDeviceState, Target::Device(k)}};
    }
    // A read of the pad with the button down or up, as the read before a step; the log is
    // emptied after it.
    void PollPadWith(int button, bool pressed) {
        // DirectInput marks a pressed button with the high bit of its byte, hence 0x80.
        fakedi::State(pad).rgbButtons[button] = pressed ? 0x80 : 0x00;
        // Going through PollDevice makes the program itself take in the button state. Changing the
        // double's state alone would go unnoticed until the next read, and the trimmer could not
        // see a change between two reads.
        ASSERT_EQ(PollDevice(inputContext.DeviceTable[0].device), S_OK);
        fakedi::ClearLog();
    }

    // Indices handed out by the double, used to script devices and to name call targets. They hold
    // -1 until SetUp has added the devices.
    int pad = -1;
    int stick = -1;
};

// The expected values follow (position - 32767.5) / 32767.5 * 10000 with the fraction dropped
// toward zero. Position 4 gives -9998.78, so -9998; 32771 gives 1.07, so 1. Both ends reach the
// full 10000, and positions 32765 to 32770 all fall on 0.
TEST(StickToTrim, MapsTheStickRangeOntoTheTrimRange) {
    const struct {
        long position;
        int trim;
    } cases[] = {
        {0, -10000}, {1, -9999}, {4, -9998},    {16384, -4999}, {32764, -1},
        {32765, 0},  {32766, 0}, {32767, 0},    {32768, 0},     {32769, 0},
        {32770, 0},  {32771, 1}, {49151, 4999}, {65534, 9999},  {65535, 10000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StickToTrim(c.position), c.trim) << "position " << c.position;
    }
}

// Re-centring polls the stick, turns its position into trims, arms the trim and sends one firm
// spring. Swapping the axes changes only the offsets sent: trims of -9999 and -4999 go out as
// -4999 and 9999, while the stored trims stay the same in both cases.
TEST_F(Trimmer, RecenterSpringTakesTheForceFeedbackSticksOwnRead) {
    struct Case {
        bool swapAxes;
        Spring sent;
    } cases[] = {
        {false, {-9999, -4999, 4500}},
        {true, {-4999, 9999, 4500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swapAxes ? "axes swapped" : "axes as they are");
        // The pad was read last, with the stick's values out of the way.
        fakedi::State(pad).lX = 65535;
        // Had the re-centre used the values of the last read instead of reading the stick, both
        // trims would come out as 10000, which neither case expects.
        fakedi::State(pad).lY = 65535;
        PollPadWith(0, false);
        // The two axes get different positions so that a mix-up shows: 1 becomes -9999 and 16384
        // becomes -4999.
        fakedi::State(stick).lX = 1;
        fakedi::State(stick).lY = 16384;
        // The starting trims differ from the expected ones and the trim starts unarmed, so the
        // checks below pass only if the call really wrote all three values. Setting them in the
        // loop also stops the first case from leaking into the second.
        controllerState.trimX = 300;
        controllerState.trimY = -200;
        controllerState.trimArmed = false;
        controllerState.live.swapAxes = c.swapAxes;

        RecenterSpring();

        EXPECT_TRUE(CallsAre(
            fakedi::Calls(),
            Read(stick) + std::vector<ExpectedCall>{{Method::SetParameters, SpringOn(stick)}}));
        ExpectSprings({c.sent});
        EXPECT_EQ(controllerState.trimX, -9999);
        EXPECT_EQ(controllerState.trimY, -4999);
        EXPECT_TRUE(controllerState.trimArmed);
    }
}

// A failed read must leave the trims and the armed flag alone and send no spring. A lost device is
// acquired once after the failed poll, and if that fails no state is read; a failing
// GetDeviceState ends the attempt without any Acquire.
TEST(RecenterSpring, ReadingNothingChangesNothing) {
    struct Scripted {
        Method method;
        HRESULT result;
    };
    struct Case {
        const char* name;
        bool withStick;
        // Results the double returns for the stick's next calls of each method, in place of its
        // normal answers.
        std::vector<Scripted> queued;
        std::vector<Method> calls; // on the stick
    } cases[] = {
        {"no force-feedback device", false, {}, {}},
        {"another application has priority",
         true,
         {{Method::Poll, DIERR_NOTACQUIRED}, {Method::Acquire, DIERR_OTHERAPPHASPRIO}},
         {Method::Poll, Method::Acquire}},
        {"the poll fails",
         true,
         {{Method::Poll, DIERR_NOTACQUIRED}, {Method::Acquire, DIERR_NOTINITIALIZED}},
         {Method::Poll, Method::Acquire}},
        {"the read fails",
         true,
         {{Method::GetDeviceState, DIERR_NOTACQUIRED}},
         {Method::Poll, Method::GetDeviceState}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        const int pad = fakedi::AddDevice(L"Pad", false, {false, false});
        // The index stays -1 without a stick. That case has no queued results and no expected
        // calls, so the -1 never reaches Target::Device.
        const int stick = c.withStick ? fakedi::AddDevice(L"Stick", true, {true, true}) : -1;
        EnumerateGameControllers();
        if (c.withStick) {
            SetUpForceFeedbackDevice();
            CreateConditionEffects();
            // With the stick at 65535 and the pad at 0, a wrong source would be visible: the
            // stick's values would give trims of 10000, the pad's -10000, and neither matches the
            // 300 and -200 that must survive.
            fakedi::State(stick).lX = 65535;
            fakedi::State(stick).lY = 65535;
        }
        // The last read was the pad's, with the stick at a corner.
        fakedi::State(pad).lX = 0;
        fakedi::State(pad).lY = 0;
        PollDevice(inputContext.DeviceTable[0].device);
        // The failures are queued after the devices and effects are set up, so they are met by the
        // call under test and not used up by the preparation.
        for (const Scripted& s : c.queued) {
            fakedi::Queue(s.method, Target::Device(stick), s.result);
        }
        controllerState.trimX = 300;
        controllerState.trimY = -200;
        controllerState.trimArmed = false;
        fakedi::ClearLog();

        RecenterSpring();

        std::vector<ExpectedCall> expected;
        for (Method method : c.calls) {
            expected.push_back({method, Target::Device(stick)});
        }
        EXPECT_TRUE(CallsAre(fakedi::Calls(), expected));
        EXPECT_EQ(controllerState.trimX, 300);
        EXPECT_EQ(controllerState.trimY, -200);
        EXPECT_FALSE(controllerState.trimArmed);
    }
}

// Each step reads the stick's hat and moves one trim by 125: right takes trimX from 300 to 425, up
// takes trimY from -200 to -325. Results are held within 10000 either way, so 9900 + 125 ends at
// 10000. A diagonal or centred hat moves nothing, yet the spring is still sent.
TEST_F(Trimmer, ProgressiveTrimmerFollowsTheHat) {
    struct Scripted {
        Method method;
        HRESULT result;
    };
    // How far a step gets, seen from its calls: a full read with an update, a read whose
    // GetDeviceState fails, a poll whose Acquire fails, or nothing at all.
    enum Calls { ReadAndUpdate, ReadOnly, AcquireOnly, NoCall };
    struct Case {
        const char* name;
        int trimX, trimY;
        // False stands for a slack spring. The step then returns before touching the device, even
        // with the hat pushed up.
        bool armed;
        DWORD hat;
        std::vector<Scripted> queued;
        Calls calls;
        int wantX, wantY;
    } cases[] = {
        {"hat up", 300, -200, true, 0, {}, ReadAndUpdate, 300, -325},
        {"hat right", 300, -200, true, 9000, {}, ReadAndUpdate, 425, -200},
        {"hat down", 300, -200, true, 18000, {}, ReadAndUpdate, 300, -75},
        {"hat left", 300, -200, true, 27000, {}, ReadAndUpdate, 175, -200},
        {"right up to the bound", 9900, 0, true, 9000, {}, ReadAndUpdate, 10000, 0},
        {"up to the bound", 0, -9950, true, 0, {}, ReadAndUpdate, 0, -10000},
        {"down to the bound", 0, 9990, true, 18000, {}, ReadAndUpdate, 0, 10000},
        {"left to the bound", -9876, 0, true, 27000, {}, ReadAndUpdate, -10000, 0},
        {"diagonal", 300, -200, true, 4500, {}, ReadAndUpdate, 300, -200},
        {"centred", 300, -200, true, HatCentred, {}, ReadAndUpdate, 300, -200},
        {"slack spring", 300, -200, false, 0, {}, NoCall, 300, -200},
        {"poll fails",
         300,
         -200,
         true,
         0,
         {{Method::Poll, DIERR_NOTACQUIRED}, {Method::Acquire, DIERR_NOTINITIALIZED}},
         AcquireOnly,
         300,
         -200},
        {"read fails",
         300,
         -200,
         true,
         0,
         {{Method::GetDeviceState, DIERR_NOTACQUIRED}},
         ReadOnly,
         300,
         -200},
        {"another application has priority",
         300,
         -200,
         true,
         0,
         {{Method::Poll, DIERR_NOTACQUIRED}, {Method::Acquire, DIERR_OTHERAPPHASPRIO}},
         AcquireOnly,
         300,
         -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last read, the pad's, had its hat up: only the stick's own read may count.
        fakedi::State(pad).rgdwPOV[0] = 0;
        // This must follow the change to the pad's hat, so that the program's last read holds a
        // hat pushed up. If a failed stick read fell back on it, trimY would move to -325 instead
        // of staying at -200.
        PollPadWith(0, false);
        fakedi::State(stick).rgdwPOV[0] = c.hat;
        for (const Scripted& s : c.queued) {
            fakedi::Queue(s.method, Target::Device(stick), s.result);
        }
        controllerState.trimX = c.trimX;
        controllerState.trimY = c.trimY;
        controllerState.trimArmed = c.armed;

        StepProgressiveTrim();

        const ExpectedCall poll = {Method::Poll, Target::Device(stick)};
        const ExpectedCall acquire = {Method::Acquire, Target::Device(stick)};
        const ExpectedCall read = {Method::GetDeviceState, Target::Device(stick)};
        const ExpectedCall update = {Method::SetParameters, SpringOn(stick)};
        switch (c.calls) {
        case ReadAndUpdate:
            EXPECT_TRUE(CallsAre(fakedi::Calls(), {poll, read, update}));
            // The axes are not swapped in this test, so the offsets can be compared directly with
            // the trims.
            ExpectSprings({{c.wantX, c.wantY, 4500}});
            break;
        case ReadOnly:
            EXPECT_TRUE(CallsAre(fakedi::Calls(), {poll, read}));
            break;
        case AcquireOnly:
            EXPECT_TRUE(CallsAre(fakedi::Calls(), {poll, acquire}));
            break;
        case NoCall:
            EXPECT_TRUE(CallsAre(fakedi::Calls(), {}));
            break;
        }
        EXPECT_EQ(controllerState.trimX, c.wantX);
        EXPECT_EQ(controllerState.trimY, c.wantY);
        // The step reads the armed flag but must not change it, whether the read succeeds or
        // fails.
        EXPECT_EQ(controllerState.trimArmed, c.armed);
    }
}

// The pad's hat is pushed right and has just been read, so taking it for the trim would turn 300
// into 425.
TEST(ProgressiveTrimmer, WithoutForceFeedbackDeviceReadsNothing) {
    ResetProgramState();
    const int pad = fakedi::AddDevice(L"Pad", false, {false, false});
    EnumerateGameControllers();
    fakedi::State(pad).rgdwPOV[0] = 9000;
    PollDevice(inputContext.DeviceTable[0].device);
    controllerState.trimX = 300;
    fakedi::ClearLog();

    StepProgressiveTrim();

    EXPECT_TRUE(CallsAre(fakedi::Calls(), {}));
    EXPECT_EQ(controllerState.trimX, 300) << "the pad's hat must not move the trim";
    EXPECT_EQ(controllerState.trimY, 0);
}

// Held slackens an armed spring once: with the trim already unarmed, a held button sends nothing
// more. Released re-centres from the stick whether or not the trim was armed. If the stick's read
// fails, the trim stays unarmed, and if the pad's poll fails, nothing changes.
TEST_F(Trimmer, InstantTrimmerStates) {
    const int button = 3;
    // An edge compares two successive reads of the pad: up now and before, down now, or down
    // before and up now.
    enum Edge { EdgeUp, EdgeHeld, EdgeReleased };
    enum Action { Nothing, Slacken, Recenter, RecenterFails };
    struct Case {
        bool armed;
        Edge edge;
        bool trimPollFails;
        Action action;
        bool armedAfter;
    } cases[] = {
        {true, EdgeUp, false, Nothing, true},
        {true, EdgeHeld, false, Slacken, false},
        {true, EdgeReleased, false, Recenter, true},
        {false, EdgeUp, false, Nothing, false},
        {false, EdgeHeld, false, Nothing, false},
        {false, EdgeReleased, false, Recenter, true},
        {false, EdgeReleased, false, RecenterFails, false},
        {true, EdgeHeld, true, Nothing, true},
        {false, EdgeReleased, true, Nothing, false},
    };
    const char* const edgeNames[] = {"Up", "Held", "Released"};
    controllerState.live.deviceIndex = 0;
    controllerState.live.buttonIndex = button;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.armed ? "armed" : "slack") << ", " << edgeNames[c.edge]
                     << (c.trimPollFails ? ", the pad's poll fails" : "")
                     << (c.action == RecenterFails ? ", the stick's poll fails" : ""));
        // The stick stands where a re-centre would take the trims; the pad elsewhere.
        fakedi::State(stick).lX = 65535;
        fakedi::State(stick).lY = 4;
        fakedi::State(pad).lX = 0;
        fakedi::State(pad).lY = 0;
        if (c.trimPollFails) {
            // The edge is the one the last read left, on which a failed poll must not act.
            PollPadWith(button, c.edge != EdgeUp);
            // Two reads are needed to leave a release behind as the last edge: the first sees the
            // button down, this one sees it up.
            if (c.edge == EdgeReleased) {
                PollPadWith(button, false);
            }
            // The failures are queued only after the preparing polls, which would otherwise
            // consume them.
            fakedi::Queue(Method::Poll, Target::Device(pad), DIERR_NOTACQUIRED);
            fakedi::Queue(Method::Acquire, Target::Device(pad), DIERR_NOTINITIALIZED);
        } else {
            // The poll before: pressed for Held and Released, up for Up; the step's own poll
            // then finds the button down for Held only.
            PollPadWith(button, c.edge != EdgeUp);
            fakedi::State(pad).rgbButtons[button] = c.edge == EdgeHeld ? 0x80 : 0x00;
        }
        if (c.action == RecenterFails) {
            // Only the stick's read is made to fail. The pad's own read still succeeds, so the
            // release is seen and the re-centre is attempted.
            fakedi::Queue(Method::GetDeviceState, Target::Device(stick), DIERR_INPUTLOST);
        }
        controllerState.trimX = 300;
        controllerState.trimY = -200;
        controllerState.trimArmed = c.armed;

        StepInstantTrim();

        const std::vector<ExpectedCall> padPoll =
            c.trimPollFails ? std::vector<ExpectedCall>{{Method::Poll, Target::Device(pad)},
                                                        {Method::Acquire, Target::Device(pad)}}
                            : Read(pad);
        const std::vector<ExpectedCall> update = {{Method::SetParameters, SpringOn(stick)}};
        // Only a successful re-centre moves the trims; the other actions must leave these starting
        // values.
        int wantX = 300, wantY = -200;
        switch (c.action) {
        case Nothing:
            EXPECT_TRUE(CallsAre(fakedi::Calls(), padPoll));
            ExpectSprings({});
            break;
        case Slacken:
            EXPECT_TRUE(CallsAre(fakedi::Calls(), padPoll + update));
            // Slackening keeps the current trims as offsets and lowers the strength alone, so the
            // stick need not be read.
            ExpectSprings({{300, -200, 100}});
            break;
        case Recenter:
            EXPECT_TRUE(CallsAre(fakedi::Calls(), padPoll + Read(stick) + update));
            // The stick's positions go through StickToTrim: 65535 becomes 10000 and 4 becomes
            // -9998.
            ExpectSprings({{10000, -9998, 4500}});
            wantX = 10000;
            wantY = -9998;
            break;
        case RecenterFails:
            EXPECT_TRUE(CallsAre(fakedi::Calls(), padPoll + Read(stick)));
            ExpectSprings({});
            break;
        }
        EXPECT_EQ(controllerState.trimArmed, c.armedAfter);
        EXPECT_EQ(controllerState.trimX, wantX);
        EXPECT_EQ(controllerState.trimY, wantY);
    }
}

// Once a real read of the pad has seen the trim button go down or up and the step has acted,
// polls that read nothing (another application has the pad, or its row is empty) must not act
// on that edge again; the next real read carries on from where the button is.
TEST_F(Trimmer, PollsThatReadNothingNeverActAgain) {
    enum class NoRead { OtherApplication, EmptyRow };
    const struct {
        const char* name;
        NoRead how;
        bool released; // else the button is still held: the spring stays slack
    } cases[] = {
        {"held, another application has the pad", NoRead::OtherApplication, false},
        {"released, another application has the pad", NoRead::OtherApplication, true},
        {"held, the pad's row is empty", NoRead::EmptyRow, false},
        {"released, the pad's row is empty", NoRead::EmptyRow, true},
    };
    const int button = 2;
    constexpr int TicksWithoutRead = 3;
    controllerState.live.deviceIndex = 0;
    controllerState.live.buttonIndex = button;
    // Kept so that the row can be restored after the empty-row cases; the final step needs it to
    // read the pad again.
    IDirectInputDevice8W* const padDevice = inputContext.DeviceTable[0].device;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controllerState.trimArmed = true;
        fakedi::State(stick).lX = 65535;
        fakedi::State(stick).lY = 0;
        PollPadWith(button, false);
        fakedi::State(pad).rgbButtons[button] = 0x80;
        StepInstantTrim();
        if (c.released) {
            fakedi::State(pad).rgbButtons[button] = 0x00;
            StepInstantTrim();
        }
        // The press left the spring slack and a release has armed it again, so the flag equals
        // c.released. This is fatal because the rest of the case builds on that state.
        ASSERT_EQ(controllerState.trimArmed, c.released) << fakedi::DescribeLog();
        const int trimX = controllerState.trimX;
        const int trimY = controllerState.trimY;
        fakedi::ClearLog();

        std::vector<ExpectedCall> expected;
        if (c.how == NoRead::OtherApplication) {
            // Exactly one failure of each kind is queued per step, so the three steps use them all
            // up and the real read afterwards meets none.
            fakedi::Queue(Method::Poll, Target::Device(pad), DIERR_INPUTLOST, TicksWithoutRead);
            fakedi::Queue(Method::Acquire, Target::Device(pad), DIERR_OTHERAPPHASPRIO,
                          TicksWithoutRead);
            for (int tick = 0; tick < TicksWithoutRead; ++tick) {
                expected =
                    expected + std::vector<ExpectedCall>{{Method::Poll, Target::Device(pad)},
                                                         {Method::Acquire, Target::Device(pad)}};
            }
        } else {
            inputContext.DeviceTable[0].device = nullptr;
        }
        // The button goes up meanwhile; no read sees it.
        fakedi::State(pad).rgbButtons[button] = 0x00;
        for (int tick = 0; tick < TicksWithoutRead; ++tick) {
            StepInstantTrim();
        }
        // The row is restored before the checks, so the next step finds the pad and a failed
        // expectation cannot leave the row empty for the next case.
        inputContext.DeviceTable[0].device = padDevice;

        EXPECT_TRUE(CallsAre(fakedi::Calls(), expected));
        EXPECT_EQ(controllerState.trimArmed, c.released);
        EXPECT_EQ(controllerState.trimX, trimX);
        EXPECT_EQ(controllerState.trimY, trimY);

        // The next real read sees the button up: a held button's release re-centres now, and a
        // release that acted already leaves nothing to do.
        fakedi::ClearLog();
        StepInstantTrim();
        const std::vector<ExpectedCall> recentre =
            Read(stick) + std::vector<ExpectedCall>{{Method::SetParameters, SpringOn(stick)}};
        // The pad whose input was lost is acquired again first.
        const std::vector<ExpectedCall> padRead =
            c.how == NoRead::OtherApplication
                ? std::vector<ExpectedCall>{{Method::Poll, Target::Device(pad)},
                                            {Method::Acquire, Target::Device(pad)},
                                            {Method::GetDeviceState, Target::Device(pad)}}
                : Read(pad);
        EXPECT_TRUE(CallsAre(fakedi::Calls(), c.released ? padRead : padRead + recentre));
        EXPECT_TRUE(controllerState.trimArmed);
    }
}

// Both trimmers on, the trim button on the force-feedback stick itself: a press, a hold with
// the hat pushed, and the release, one idle tick each.
TEST(BothTrimmers, ReleaseTickRecentresThenStepsOnce) {
    ResetProgramState();
    const int stick = fakedi::AddDevice(L"Stick", true, {true, true});
    EnumerateGameControllers();
    SetUpForceFeedbackDevice();
    CreateConditionEffects();
    controllerState.initPending = 0;
    controllerState.instantTrimmerOn = 1;
    controllerState.progressiveTrimmerOn = 1;
    controllerState.live.buttonIndex = 4;
    controllerState.trimX = 300;
    controllerState.trimY = -200;
    // These positions become trims of 4999 and -4999, well away from the starting 300 and -200.
    fakedi::State(stick).lX = 49151;
    fakedi::State(stick).lY = 16384;
    const ExpectedCall poll = {Method::Poll, Target::Device(stick)};
    const ExpectedCall read = {Method::GetDeviceState, Target::Device(stick)};
    const ExpectedCall update = {Method::SetParameters, SpringOn(stick)};

    struct Tick {
        const char* name;
        bool pressed;
        DWORD hat;
        std::vector<ExpectedCall> calls;
        std::vector<Spring> sent;
        bool armed;
        int trimX, trimY;
    } ticks[] = {
        {"press", true, HatCentred, {poll, read, update}, {{300, -200, 100}}, false, 300, -200},
        {"hold with the hat right", true, 9000, {poll, read}, {}, false, 300, -200},
        {"release with the hat right",
         false,
         9000,
         {poll, read, poll, read, update, poll, read, update},
         {{4999, -4999, 4500}, {5124, -4999, 4500}},
         true,
         5124,
         -4999},
        {"hat right again",
         false,
         9000,
         {poll, read, poll, read, update},
         {{5249, -4999, 4500}},
         true,
         5249,
         -4999},
    };
    for (const Tick& tick : ticks) {
        SCOPED_TRACE(tick.name);
        fakedi::State(stick).rgbButtons[4] = tick.pressed ? 0x80 : 0x00;
        fakedi::State(stick).rgdwPOV[0] = tick.hat;
        fakedi::ClearLog();

        // The ticks build on each other: trims and armed flag are carried over, which is why the
        // last one goes from 5124 to 5249.
        IdleTick();

        EXPECT_TRUE(CallsAre(fakedi::Calls(), tick.calls));
        ExpectSprings(tick.sent);
        EXPECT_EQ(controllerState.trimArmed, tick.armed);
        EXPECT_EQ(controllerState.trimX, tick.trimX);
        EXPECT_EQ(controllerState.trimY, tick.trimY);
    }
}

// The trim button on the pad, and the force-feedback stick holding the button of the same
// number: the stick's reads by the progressive trimmer must not make the pad's button look
// released.
TEST_F(Trimmer, NoPhantomReleaseFromTheOtherController) {
    const int button = 2;
    controllerState.initPending = 0;
    controllerState.instantTrimmerOn = 1;
    controllerState.progressiveTrimmerOn = 1;
    controllerState.live.deviceIndex = 0;
    controllerState.live.buttonIndex = button;
    controllerState.trimX = 300;
    controllerState.trimY = -200;
    fakedi::State(stick).rgbButtons[button] = 0x80;
    fakedi::State(stick).lX = 0;
    fakedi::State(stick).lY = 0;
    const std::vector<ExpectedCall> update = {{Method::SetParameters, SpringOn(stick)}};

    // One tick is not enough: the stick is read after the pad, so a false release could first
    // appear at the pad's read in the second tick.
    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        fakedi::ClearLog();

        IdleTick();

        EXPECT_TRUE(CallsAre(fakedi::Calls(), Read(pad) + Read(stick) + update));
        ExpectSprings({{300, -200, 4500}});
        EXPECT_EQ(controllerState.trimX, 300) << "a re-centre would have taken the stick's 0";
        EXPECT_EQ(controllerState.trimY, -200);
        EXPECT_TRUE(controllerState.trimArmed);
    }
}

} // namespace
