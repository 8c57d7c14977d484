// The running program coupled to the test X-Plane: the vortex ring's shake in a slow descent,
// the overspeed buffet near Vne, and the one sine's change of period between cues.
#include "coupled_program.h"
#include "test_xplane.h"

#include <string>

namespace {

using fakedi::Method;
using fakedi::Target;

constexpr DWORD LiftPeriod = 100000;
constexpr DWORD VortexPeriod = 160000;
constexpr DWORD OverspeedPeriod = 70000;
// The tooltip's first line, before the coupling's.
const std::wstring Forces =
    L"Quelna: forces on Virtual FFB Stick, trim button 1 on Virtual FFB Stick\n";

DWORD PeriodOf(const fakedi::Call& c) {
    return c.effect.hasPeriodic ? c.effect.periodic.dwPeriod : 0;
}

class Cues : public CoupledProgram {
protected:
    // With more of the section's lines, such as "Vne=100\r\n".
    void StartCoupled(const TestXPlane& xplane, const std::wstring& more = L"") {
        StartWithCompanion(Utf16File(L"[Simulator]\r\nSource=X-Plane\r\nXPlane=127.0.0.1:" +
                                     std::to_wstring(xplane.Port()) + L"\r\n" + more));
        ASSERT_NE(AwaitCalls(0, Method::Start, SineOn(CoupledStick)), NotFound)
            << "the sine was not made";
    }

    // The sine's updates from `from` until it reaches `magnitude` at `period`, in steps of at most
    // 500 from `start`: each change of period comes in an update of 500 or less.
    void AwaitShake(size_t from, LONG start, DWORD startPeriod, LONG magnitude, DWORD period,
                    const std::string& what) {
        fakedi::Log updates;
        Await(
            from,
            [&](const fakedi::Log& log) {
                updates = Only(log, IsSineUpdate);
                for (size_t i = 0; i < updates.size(); ++i) {
                    if (MagnitudeOf(updates[i]) == magnitude && PeriodOf(updates[i]) == period) {
                        updates.resize(i + 1);
                        return true;
                    }
                }
                return false;
            },
            what);
        LONG previous = start;
        DWORD previousPeriod = startPeriod;
        for (const fakedi::Call& c : updates) {
            SCOPED_TRACE(what + ": " + fakedi::Describe(c));
            EXPECT_LE(std::abs(MagnitudeOf(c) - previous), 500);
            EXPECT_EQ(c.flags, CouplingFlags) << "the period and the magnitude in one update";
            if (PeriodOf(c) != previousPeriod) {
                EXPECT_LE(MagnitudeOf(c), 500) << "a change of period at full strength";
            }
            previous = MagnitudeOf(c);
            previousPeriod = PeriodOf(c);
        }
    }

    // Ten ticks after the values were surely read, and not one update of the sine since `from`.
    void ExpectStill(const TestXPlane& xplane, size_t from, const std::string& what) {
        const int replies = xplane.Replies();
        ASSERT_TRUE(LooksUntil([&] { return xplane.Replies() > replies + 2; })) << what;
        const size_t read = stick.LogLength();
        const size_t end = AwaitCalls(read, Method::Poll, Target::Device(CoupledStick), 10);
        ASSERT_NE(end, NotFound) << what;
        const fakedi::Log during = Slice(stick.CallsFrom(from), 0, read - from + end);
        EXPECT_TRUE(Only(during, IsSineUpdate).empty()) << what << "\n" << fakedi::DescribeLog();
    }
};

// At 5 kt the lift band is far and the fade is whole: the descent alone sets the shake, 30 %
// of full strength from 1.5 m/s of descent to 5.
TEST_F(Cues, ASlowDescentAtLowSpeedShakesAsTheVortexRingOnlyInTheAir) {
    TestXPlane xplane;
    xplane.SetValues({5.0f, false, false, "", 0.0f});
    StartCoupled(xplane);
    ASSERT_TRUE(AwaitTooltip(Forces + L"X-Plane: 5 kt"));

    size_t from = stick.LogLength();
    xplane.SetValues({5.0f, false, false, "", -1.0f});
    ExpectStill(xplane, from, "descending at 1 m/s");

    // (3 - 1.5) / (5 - 1.5) of 3000.
    from = stick.LogLength();
    xplane.SetValues({5.0f, false, false, "", -3.0f});
    AwaitShake(from, 0, LiftPeriod, 1286, VortexPeriod, "descending at 3 m/s");
    ASSERT_TRUE(AwaitTooltip(Forces + L"X-Plane: 5 kt, vortex ring"));

    from = stick.LogLength();
    xplane.SetValues({5.0f, false, false, "", -6.0f});
    AwaitShake(from, 1286, VortexPeriod, 3000, VortexPeriod, "descending at 6 m/s");

    // At 15 kt the fade is half.
    from = stick.LogLength();
    xplane.SetValues({15.0f, false, false, "", -6.0f});
    AwaitShake(from, 3000, VortexPeriod, 1500, VortexPeriod, "descending at 6 m/s at 15 kt");

    from = stick.LogLength();
    xplane.SetValues({5.0f, false, true, "", -6.0f});
    AwaitShake(from, 1500, VortexPeriod, 0, VortexPeriod, "on the ground");
    from = stick.LogLength();
    ExpectStill(xplane, from, "descending at 6 m/s on the ground");
    ASSERT_TRUE(AwaitTooltip(Forces + L"X-Plane: 5 kt"));
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Cues, TheSameDescentOnTheGroundShakesNothing) {
    TestXPlane xplane;
    xplane.SetValues({5.0f, false, true, "", 0.0f});
    StartCoupled(xplane);
    ASSERT_TRUE(AwaitTooltip(Forces + L"X-Plane: 5 kt"));
    for (float descent : {-1.0f, -3.0f, -6.0f}) {
        const size_t from = stick.LogLength();
        xplane.SetValues({5.0f, false, true, "", descent});
        ExpectStill(xplane, from, "descending at " + std::to_string(descent) + " on the ground");
    }
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Cues, NearVneTheBuffetRampsOverTheLastTenKnots) {
    TestXPlane xplane;
    xplane.SetValues({85.0f, false, false});
    StartCoupled(xplane, L"Vne=100\r\n");
    ASSERT_TRUE(AwaitTooltip(Forces + L"X-Plane: 85 kt"));
    size_t from = stick.LogLength();
    ExpectStill(xplane, from, "at 85 kt");

    from = stick.LogLength();
    xplane.SetValues({95.0f, false, false});
    AwaitShake(from, 0, LiftPeriod, 1500, OverspeedPeriod, "at 95 kt");

    from = stick.LogLength();
    xplane.SetValues({110.0f, false, false});
    AwaitShake(from, 1500, OverspeedPeriod, 3000, OverspeedPeriod, "at 110 kt");
    ASSERT_TRUE(AwaitTooltip(Forces + L"X-Plane: 110 kt, overspeed"));
    EXPECT_EQ(program->Quit(), 0u);
}

// From the peak of the lift band into a slow descent: the lift's shudder falls to 500 at its own
// period before the vortex ring's comes.
TEST_F(Cues, FromTheLiftShudderIntoTheVortexRingTheMagnitudeFallsFirst) {
    TestXPlane xplane;
    xplane.SetValues({20.0f, false, false, "", 0.0f});
    StartCoupled(xplane, L"Shudder=40\r\n");
    size_t from = 0;
    AwaitShake(from, 0, LiftPeriod, 4000, LiftPeriod, "the shudder at 20 kt");

    from = stick.LogLength();
    xplane.SetValues({5.0f, false, false, "", -6.0f});
    AwaitShake(from, 4000, LiftPeriod, 3000, VortexPeriod, "into the vortex ring");
    const fakedi::Log updates = Only(stick.CallsFrom(from), IsSineUpdate);
    size_t firstSlow = 0;
    while (firstSlow < updates.size() && PeriodOf(updates[firstSlow]) != VortexPeriod) {
        ++firstSlow;
    }
    ASSERT_GT(firstSlow, 0u) << "the shudder did not fall at its own period first";
    EXPECT_LE(MagnitudeOf(updates[firstSlow - 1]), 500) << fakedi::Describe(updates[firstSlow - 1]);
    EXPECT_LE(MagnitudeOf(updates[firstSlow]), 500) << fakedi::Describe(updates[firstSlow]);
    EXPECT_EQ(program->Quit(), 0u);
}

} // namespace
