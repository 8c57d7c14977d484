// The running program coupled to the test X-Plane: the spring over airspeed, the shudder over
// the lift band, loss and pause, the trimmer, the subscriptions, and bad datagrams.
#include "coupled_program.h"
#include "test_xplane.h"

#include <shellapi.h>

#include <algorithm>

namespace {

using fakedi::Method;
using fakedi::Target;

constexpr int Stick = CoupledStick;
// The strength the spring has when the coupling does not act on it. The tests use it as the start
// of the first change and as the value to return to after a loss, a pause or a switch-off.
constexpr LONG Pilot = PilotSpring;
constexpr WORD SimulatorOffCommand = 32800;
// The airspeed, the two flags, the eight bytes of the aircraft's ICAO code and the vertical
// speed.
constexpr size_t Datarefs = 12;

// Every test builds its TestXPlane first, then starts the program, then changes the simulated
// values and waits for the effect in the log of device calls. A mark taken with LogLength before a
// change keeps earlier updates from being counted as its result.
class Coupled : public CoupledProgram {
protected:
    // The port goes into the companion file that the program starts with, so the TestXPlane must
    // exist by now. It need not be answering yet: the late-start tests pass the port of one that
    // has not been started.
    void StartCoupled(uint16_t port) {
        StartWithCompanion(XPlaneCompanionFile(port));
    }

    // Waits until the test X-Plane has recorded `count` requests of that rate, one per dataref.
    bool AwaitRequests(const TestXPlane& xplane, int32_t rate, size_t count,
                       const std::string& what) {
        // Declared outside the lambda so that the last look survives the wait. The failure message
        // and the size checks below both read it, even when the wait ran out.
        std::vector<XPlaneRequest> matching;
        const bool came = LooksUntil([&] {
            // Requests() hands back the whole record at each look, so without this the same
            // requests would be added again and the count reached too early.
            matching.clear();
            for (const XPlaneRequest& r : xplane.Requests()) {
                if (r.rate == rate) {
                    matching.push_back(r);
                }
            }
            // The count runs from the start of the test X-Plane, not from this call. A second
            // round of subscriptions is therefore awaited with 2 * Datarefs, 24 requests, rather
            // than 12. More than the count is accepted too.
            return matching.size() >= count;
        });
        EXPECT_TRUE(came) << what << ": " << matching.size() << " requests of rate " << rate;
        for (const XPlaneRequest& r : matching) {
            // The size is the same for every request, however long or short its path is.
            EXPECT_EQ(r.size, 413u) << r.path;
        }
        return came;
    }
};

TEST_F(Coupled, TheSpringFollowsTheAirspeedInStepsOfAtMostFiveHundred) {
    TestXPlane xplane;
    xplane.SetValues({40.0f, false, false});
    StartCoupled(xplane.Port());
    ASSERT_TRUE(AwaitRequests(xplane, 20, Datarefs, "the subscriptions"));
    // The assertion above guarantees at least twelve requests, so indexing the first twelve is in
    // range. Any that came after them are left out of the comparison, which also fixes the order
    // of the paths.
    const std::vector<XPlaneRequest> asked = xplane.Requests();
    std::vector<std::string> paths;
    for (size_t i = 0; i < Datarefs; ++i) {
        paths.push_back(asked[i].path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "sim/flightmodel/position/indicated_airspeed", "sim/time/paused",
                         "sim/flightmodel/failures/onground_any", "sim/aircraft/view/acf_ICAO[0]",
                         "sim/aircraft/view/acf_ICAO[1]", "sim/aircraft/view/acf_ICAO[2]",
                         "sim/aircraft/view/acf_ICAO[3]", "sim/aircraft/view/acf_ICAO[4]",
                         "sim/aircraft/view/acf_ICAO[5]", "sim/aircraft/view/acf_ICAO[6]",
                         "sim/aircraft/view/acf_ICAO[7]", "sim/flightmodel/position/vh_ind"}));
    // Divided by 45, the strengths give the curve in percent: 70 at 0 kt, 85 at 20 kt, 111 at 84
    // kt and 120 at 120 kt. The last two rows lie outside the curve's ends and expect the end
    // values again: 5400 at 400 kt and 3150 at -20 kt.
    const struct {
        float knots;
        LONG strength; // 45 % times the default curve
    } speeds[] = {{0, 3150}, {20, 3825}, {84, 4995}, {120, 5400}, {400, 5400}, {-20, 3150}};
    // The first wait expects the spring to leave from the pilot's own strength, so the 40 kt set
    // before the start must not move it. A straight line through 70 % at 0 kt and 85 % at 20 kt
    // does reach 100 % at 40 kt.
    LONG previous = Pilot;
    for (const auto& s : speeds) {
        SCOPED_TRACE(std::to_string(s.knots) + " kt");
        const size_t from = stick.LogLength();
        xplane.SetValues({s.knots, false, false});
        // From 120 to 400 kt the strength stays at 5400, so there is no change to wait for. The
        // longest way is the last one, from 5400 down to 3150: 2250 in steps of at most 500 takes
        // at least five updates.
        if (s.strength != previous) {
            AwaitSpring(from, previous, s.strength, "the spring at " + std::to_string(s.knots));
        }
        previous = s.strength;
    }
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Coupled, TheShudderRisesAndFallsAcrossTheLiftBandAndNotOnTheGround) {
    TestXPlane xplane;
    xplane.SetValues({0.0f, false, false});
    StartCoupled(xplane.Port());
    // The steps below are measured on updates of the sine, so it has to be running before the
    // first speed is set. The search begins at 0 because the sine may have been started at any
    // time since the program came up.
    ASSERT_NE(AwaitCalls(0, Method::Start, SineOn(Stick)), NotFound) << "the sine was not made";
    // The full shudder is 20 * 100 = 2000, reached at 20 kt. Four knots to either side the
    // triangle is at one half, which gives 1000, and at 28 kt it is at zero. The last two rows
    // share the speed and differ only in the ground flag, so the fall from 2000 to 0 can come from
    // nothing else.
    const struct {
        float knots;
        bool onGround;
        LONG magnitude; // 20 % times 100 times the triangle
    } steps[] = {{16, false, 1000}, {20, false, 2000}, {24, false, 1000},
                 {28, false, 0},    {20, false, 2000}, {20, true, 0}};
    LONG previous = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.knots) + " kt" + (s.onGround ? " on the ground" : ""));
        const size_t from = stick.LogLength();
        xplane.SetValues({s.knots, false, s.onGround});
        AwaitShudder(from, previous, s.magnitude, "the shudder");
        previous = s.magnitude;
    }
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Coupled, LossOfRepliesAndPauseGiveThePilotsOwnStrengthsBack) {
    TestXPlane xplane;
    xplane.SetValues({120.0f, false, false});
    StartCoupled(xplane.Port());
    ASSERT_FALSE(AwaitSpring(0, Pilot, 5400, "the spring at 120 kt").empty());
    // One row stops the replies while the values stay as they were, the other keeps the replies
    // coming and sets the paused flag. Both must end in the same way.
    const struct {
        const char* what;
        bool silent;
        bool paused;
    } losses[] = {{"the replies stop", true, false}, {"the sim pauses", false, true}};
    for (const auto& loss : losses) {
        SCOPED_TRACE(loss.what);
        // Spring and shudder change during the same ticks, so both waits below look from this one
        // mark. A new mark between them would miss the spring updates logged while the shudder was
        // awaited.
        size_t from = stick.LogLength();
        xplane.SetValues({20.0f, false, false});
        AwaitShudder(from, 0, 2000, "the shudder at 20 kt");
        AwaitSpring(from, 5400, 3825, "the spring at 20 kt");
        from = stick.LogLength();
        xplane.SetSilent(loss.silent);
        xplane.SetValues({20.0f, loss.paused, false});
        AwaitSpring(from, 3825, Pilot, "the pilot's own spring");
        AwaitShudder(from, 2000, 0, "no shudder");
        // Each round ends as it began, at 120 kt with the spring at 5400, because the next round
        // expects its change to 20 kt to start from there.
        xplane.SetSilent(false);
        xplane.SetValues({120.0f, false, false});
        AwaitSpring(stick.LogLength(), Pilot, 5400, "the spring at 120 kt again");
    }
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Coupled, TheHeldTrimKeepsTheSpringSlackAndItsReleaseTakesTheCoupledStrength) {
    TestXPlane xplane;
    xplane.SetValues({0.0f, false, false});
    StartCoupled(xplane.Port());
    ASSERT_FALSE(AwaitSpring(0, Pilot, 3150, "the spring at 0 kt").empty());

    const size_t pressed = stick.SetButton(Stick, 0, true);
    // A strength of 100 is the slack spring of the held trim button. The mark for the quiet period
    // is taken only after it was seen, so that this update is not counted as one made by the
    // coupling.
    Await(
        pressed,
        [](const fakedi::Log& log) {
            return std::any_of(log.begin(), log.end(), [](const fakedi::Call& c) {
                return IsSpringUpdate(c) && StrengthOf(c.effect) == 100;
            });
        },
        "the slack spring");
    const size_t held = stick.LogLength();
    xplane.SetValues({120.0f, false, false});
    // Ten ticks: more than the slew from 3150 to 5400 takes.
    ASSERT_NE(AwaitCalls(held, Method::Poll, Target::Device(Stick), 10), NotFound);
    EXPECT_TRUE(Only(stick.CallsFrom(held), IsSpringUpdate).empty())
        << "the coupling touched the slack spring:\n"
        << fakedi::DescribeLog();

    const size_t released = stick.SetButton(Stick, 0, false);
    Await(
        released, [](const fakedi::Log& log) { return !Only(log, IsSpringUpdate).empty(); },
        "the re-centre");
    const fakedi::Log updates = Only(stick.CallsFrom(released), IsSpringUpdate);
    ASSERT_FALSE(updates.empty());
    // The first update after the release must already carry the full strength for 120 kt. A slew
    // resumed from 3150 would send at most 3650 first, so this shows that the target is followed
    // while the button is held, though nothing is sent.
    EXPECT_EQ(StrengthOf(updates[0].effect), 5400) << fakedi::Describe(updates[0]);
    EXPECT_EQ(updates[0].flags, static_cast<DWORD>(DIEP_TYPESPECIFICPARAMS | DIEP_START));
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Coupled, UnsubscribesWhenSwitchedOffAndAtTheQuit) {
    TestXPlane xplane;
    xplane.SetValues({120.0f, false, false});
    StartCoupled(xplane.Port());
    ASSERT_FALSE(AwaitSpring(0, Pilot, 5400, "the spring at 120 kt").empty());

    const size_t off = stick.LogLength();
    program->Command(SimulatorOffCommand);
    // A request of rate 0 ends a subscription, and one is expected for each dataref.
    ASSERT_TRUE(AwaitRequests(xplane, 0, Datarefs, "the unsubscriptions at the switch-off"));
    AwaitSpring(off, 5400, Pilot, "the pilot's own spring");
    // Switching off gives the sine effect back altogether; setting its magnitude to zero would not
    // satisfy this.
    ASSERT_NE(AwaitCalls(off, Method::Release, SineOn(Stick)), NotFound) << "the sine stayed";

    // On again: subscribed again, and unsubscribed at the quit.
    program->Command(32801);
    ASSERT_TRUE(AwaitRequests(xplane, 20, 2 * Datarefs, "the subscriptions again"));
    EXPECT_EQ(program->Quit(), 0u);
    // The test X-Plane outlives the program, so requests sent during the quit can still be counted
    // here. Twelve of them came from the switch-off above and twelve are new.
    EXPECT_TRUE(AwaitRequests(xplane, 0, 2 * Datarefs, "the unsubscriptions at the quit"));
}

TEST_F(Coupled, AnXPlaneStartedLateGetsTheSubscriptionsAgain) {
    // The port is already known though nothing answers on it yet, so the program can be pointed at
    // it before Start.
    TestXPlane xplane(0, false);
    StartCoupled(xplane.Port());
    // The first requests went nowhere: one tick is enough for them.
    ASSERT_NE(AwaitCalls(0, Method::Poll, Target::Device(Stick), 3), NotFound);
    ASSERT_TRUE(xplane.Start());
    xplane.SetValues({120.0f, false, false});
    ASSERT_TRUE(AwaitRequests(xplane, 20, Datarefs, "the subscriptions sent again"));
    AwaitSpring(0, Pilot, 5400, "the spring at 120 kt");
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Coupled, BadDatagramsChangeNothingAndTheTicksGoOn) {
    TestXPlane xplane;
    xplane.SetValues({84.0f, false, false});
    StartCoupled(xplane.Port());
    ASSERT_FALSE(AwaitSpring(0, Pilot, 4995, "the spring at 84 kt").empty());

    // The mark comes before the first bad datagram, so a spring or sine update caused by the junk
    // counts as much as one caused by the flood.
    const size_t from = stick.LogLength();
    for (Junk kind :
         {Junk::Short, Junk::WrongHeader, Junk::NaN, Junk::OutOfRange, Junk::OtherAddress}) {
        xplane.SendJunk(kind, 20);
    }
    xplane.Flood(20000);
    // Forty ticks, two seconds at the program's pace.
    const size_t end = AwaitCalls(from, Method::Poll, Target::Device(Stick), 40);
    // Read before the flood is stopped, and checked below so that the test cannot pass merely
    // because few datagrams were sent. Stopping comes before the assertions, since a failed ASSERT
    // leaves the test at once.
    const int64_t flooded = xplane.FloodSent();
    xplane.Flood(0);
    EXPECT_GT(flooded, 2000) << "the flood did not come";
    ASSERT_NE(end, NotFound) << "the ticks stalled under the flood";
    const fakedi::Log during = Slice(stick.CallsFrom(from), 0, end);
    EXPECT_TRUE(Only(during, IsSpringUpdate).empty()) << fakedi::DescribeLog();
    EXPECT_TRUE(Only(during, IsSineUpdate).empty()) << fakedi::DescribeLog();
    // Still live: a real change still comes through.
    const size_t after = stick.LogLength();
    xplane.SetValues({120.0f, false, false});
    AwaitSpring(after, 4995, 5400, "the spring at 120 kt after the flood");
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Coupled, AStickWithoutTheSineKeepsTheSpringsCouplingAndTheTooltipSaysSo) {
    // Queued before the start so that the program's very first attempt fails, and for good, so
    // that a later attempt fails as well.
    fakedi::Queue(Method::CreateEffect, SineOn(Stick), DIERR_UNSUPPORTED, fakedi::Forever);
    TestXPlane xplane(0, false);
    StartCoupled(xplane.Port());
    AwaitTooltip(0, L"Quelna: forces on Virtual FFB Stick, trim button 1 on Virtual FFB Stick\n"
                    L"X-Plane: waiting for data, no shake");
    // The mark is taken before the simulator starts, so the wait below cannot be met by a tooltip
    // shown earlier.
    size_t tips = TooltipMark();
    ASSERT_TRUE(xplane.Start());
    xplane.SetValues({120.0f, false, false});
    AwaitSpring(0, Pilot, 5400, "the spring at 120 kt");
    AwaitTooltip(tips, L"Quelna: forces on Virtual FFB Stick, trim button 1 on Virtual FFB Stick\n"
                       L"X-Plane: 120 kt, no shake");
    tips = TooltipMark();
    xplane.SetValues({120.0f, true, false});
    AwaitTooltip(tips, L"Quelna: forces on Virtual FFB Stick, trim button 1 on Virtual FFB Stick\n"
                       L"X-Plane: paused, no shake");
    EXPECT_TRUE(Only(stick.CallsFrom(0), IsSineUpdate).empty());
    EXPECT_EQ(program->Quit(), 0u);
}

// The performance counter's time of the first tooltip that said `tip`; -1 when none did.
int64_t FirstSaid(const std::wstring& tip) {
    // The calls are searched from the oldest on. The tip of a call counts only where NIF_TIP is
    // set, because without that flag the call does not set a tooltip.
    for (const fakedi::IconCall& call : fakedi::IconCalls()) {
        if ((call.flags & NIF_TIP) && call.tip == tip) {
            return call.time;
        }
    }
    return -1;
}

TEST_F(Coupled, ASilenceNamesTheAddressAskedAndAnXPlaneAnsweringFromAnotherPortCouples) {
    TestXPlane xplane(0, false);
    // The replies will leave from this port while the program is told the other one. The tooltip
    // must name the port asked, and the coupling must still accept the answers.
    const uint16_t answering = xplane.AnswerFromNewPort();
    ASSERT_NE(answering, 0) << "no port to answer from";
    StartCoupled(xplane.Port());
    const std::wstring forces =
        L"Quelna: forces on Virtual FFB Stick, trim button 1 on Virtual FFB Stick\n";
    const std::wstring waiting = forces + L"X-Plane: waiting for data";
    const std::wstring silent =
        forces + L"X-Plane: no reply from 127.0.0.1:" + std::to_wstring(xplane.Port());
    ASSERT_TRUE(AwaitTooltip(0, silent));
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const int64_t waited = FirstSaid(silent) - FirstSaid(waiting);
    // The wait is in counter ticks, and 49 / 10 of the frequency is 4.9 seconds: at 10,000,000
    // ticks a second, 49,000,000. The first condition is needed because a missing "waiting"
    // tooltip gives -1, which would make the difference look like a very long wait.
    EXPECT_TRUE(FirstSaid(waiting) >= 0 && waited >= frequency.QuadPart * 49 / 10)
        << "the silence was named " << waited * 1000 / frequency.QuadPart
        << " ms after the wait began";
    const size_t tips = TooltipMark();
    ASSERT_TRUE(xplane.Start());
    xplane.SetValues({120.0f, false, false});
    AwaitSpring(0, Pilot, 5400, "the spring at 120 kt from port " + std::to_string(answering));
    AwaitTooltip(tips, forces + L"X-Plane: 120 kt");
    EXPECT_EQ(program->Quit(), 0u);
}

// The sine that one stick could not make is made on the stick the forces move to, and the
// tooltip stops saying that it is missing.
TEST_F(Coupled, ForcesMovedToAStickWithTheSineMakeItThere) {
    constexpr int WithoutSine = 1;
    constexpr WORD FirstForceFeedbackCommand = 32711;
    // With no stick remembered, the forces start on the last one listed.
    ASSERT_EQ(fakedi::AddDevice(L"Pedal Stick", true, {true, true}), WithoutSine);
    stick.SetAxes(WithoutSine, StickCentre, StickCentre);
    fakedi::Queue(Method::CreateEffect, SineOn(WithoutSine), DIERR_UNSUPPORTED, fakedi::Forever);
    TestXPlane xplane;
    xplane.SetValues({120.0f, false, false});
    StartCoupled(xplane.Port());
    ASSERT_TRUE(AwaitTooltip(0,
                             L"Quelna: forces on Pedal Stick, trim button 1 on Virtual FFB Stick\n"
                             L"X-Plane: 120 kt, no shake"));

    const size_t from = stick.LogLength();
    const size_t tips = TooltipMark();
    // The menu numbers the sticks upwards from the first command, so adding 0 chooses the Virtual
    // FFB Stick. Only the forces move; the trim button was on that stick all along.
    program->Command(FirstForceFeedbackCommand + Stick);
    EXPECT_NE(AwaitCalls(from, Method::Start, SineOn(Stick)), NotFound)
        << "no sine on the stick with one";
    AwaitTooltip(tips, L"Quelna: forces on Virtual FFB Stick, trim button 1 on Virtual FFB Stick\n"
                       L"X-Plane: 120 kt");
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Coupled, ABadValueIsNamedInOneBoxAndCostsNothingElse) {
    TestXPlane xplane;
    xplane.SetValues({0.0f, false, false});
    const std::wstring text = L"\xFEFF[Simulator]\r\nSource=X-Plane\r\nXPlane=127.0.0.1:" +
                              std::to_wstring(xplane.Port()) + L"\r\nShudder=150\r\n";
    // The file is UTF-16 with a byte order mark, so the text's own memory serves as its content.
    // The bytes are kept to be compared with the file after the quit.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::vector<unsigned char> companion(bytes, bytes + text.size() * sizeof(wchar_t));
    StartProgram(true, InitialSettingsFile, "",
                 [&](RunningProgram& p) { p.WriteSettingsFile(companion, L"opt.ini"); });
    std::vector<ModalBox> boxes;
    // The wait ends with the first box answered. The same vector is handed to QuitAnswering below,
    // so a further box at the quit would raise its size above one.
    ASSERT_TRUE(program->AnswerBoxesUntil([&] { return !boxes.empty(); }, boxes, "the box"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Quelna");
    EXPECT_TRUE(boxes[0].Shows(L"In " + program->File(L"opt.ini") +
                               L":\n[Simulator] Shudder=150 is not valid; Quelna uses 20 instead."))
        << Narrow(boxes[0].texts.empty() ? L"" : boxes[0].texts.back());
    // The source and the address were taken: the spring follows X-Plane.
    AwaitSpring(0, Pilot, 3150, "the spring at 0 kt");
    EXPECT_EQ(program->QuitAnswering(boxes), 0u);
    EXPECT_EQ(boxes.size(), 1u) << "a second box";
    EXPECT_EQ(program->SettingsFile(L"opt.ini"), companion) << "the file was rewritten";
}

} // namespace
