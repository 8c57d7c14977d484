// The program coupled to the test X-Plane on the real stack: as the airspeed sweeps, the
// spring's set-condition reports and the sine's set-periodic reports that reach the stick.
#include "hid_program.h"
#include "test_xplane.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr int SpringBlock = 1;
constexpr int SineBlock = 4;

// The sine's direction in its set-effect report: pitch is Y, 0, or X with the axes swapped,
// 90 degrees on the report's scale.
constexpr int AlongY = 0;
constexpr int AlongX = 9025;

// The directions of the sine's set-effect reports among the events.
std::vector<int> SineDirections(const HidEvents& events) {
    std::vector<int> directions;
    for (const HidEvent& event : events) {
        if (const auto e = EffectOf(event); e && e->block == SineBlock) {
            directions.push_back(e->direction[0]);
        }
    }
    return directions;
}

class CoupledStick : public HidProgram {
protected:
    // At 40 knots the curve gives the pilot's own spring, and the shudder is off: the start sends
    // what an uncoupled one does, and the sine besides, along the pitch axis.
    void StartCoupled(TestXPlane& xplane, bool swap = false) {
        xplane.SetValues({40.0f, false, false});
        const size_t from = stickLog.Length();
        StartProgram(HidSettingsFile(RowOf(HidDevice::Stick), 0, 45, 80, 0, swap),
                     XPlaneCompanionFile(xplane.Port()));
        std::vector<std::string> expected = StartReports();
        expected.insert(expected.end(), {"new sine", "periodic 4: magnitude 0, period 100 ms",
                                         "envelope 4: none", "effect 4: sine", "start 4"});
        const HidEvents started = Outputs(AwaitReport(from, "start 4", 1, 20000));
        EXPECT_TRUE(ReportsAre(started, expected));
        EXPECT_EQ(SineDirections(started), std::vector<int>{swap ? AlongX : AlongY});
    }
};

// The reports of the coupling from `from` on: every one is the spring's block, centred, the
// same on both axes, or the sine's waveform, and each moves by at most 500.
struct CouplingReports {
    std::vector<int> springs; // the strengths, once per update
    std::vector<int> shudders;
    std::string faults;
};

CouplingReports CouplingOf(const HidEvents& outputs, int spring, int shudder) {
    CouplingReports reports;
    int previousSpring = spring;
    int previousShudder = shudder;
    for (const HidEvent& event : outputs) {
        const std::string said = Describe(event);
        if (const auto c = ConditionOf(event); c && c->block == SpringBlock) {
            if (c->offset != 0 || c->positiveCoefficient != c->negativeCoefficient) {
                reports.faults += "not a centred spring: " + said + "\n";
            }
            if (c->axis == 0 && std::abs(c->positiveCoefficient - previousSpring) > 500) {
                reports.faults += "a step of more than 500: " + said + "\n";
            }
            if (c->axis == 1 && c->positiveCoefficient != previousSpring) {
                reports.faults += "not the strength of X: " + said + "\n";
            }
            if (c->axis == 1) {
                reports.springs.push_back(c->positiveCoefficient);
            }
            previousSpring = c->positiveCoefficient;
        } else if (const auto p = PeriodicOf(event); p && p->block == SineBlock) {
            if (std::abs(p->magnitude - previousShudder) > 500 || p->periodMs != 100) {
                reports.faults += "a step of more than 500, or another period: " + said + "\n";
            }
            reports.shudders.push_back(p->magnitude);
            previousShudder = p->magnitude;
        } else {
            reports.faults += "not the coupling's: " + said + "\n";
        }
    }
    return reports;
}

TEST_F(CoupledStick, TheSpringAndTheSineFollowTheAirspeedInStepsOfAtMostFiveHundred) {
    TestXPlane xplane;
    StartCoupled(xplane);
    const struct {
        float knots;
        bool onGround;
        int spring;  // 45 % times the default curve
        int shudder; // 20 % of full scale times the lift triangle
    } speeds[] = {
        {0, false, 3150, 0}, {16, false, 3690, 1000}, {20, false, 3825, 2000},
        {20, true, 3825, 0}, {84, false, 4995, 0},    {150, false, 5400, 0},
    };
    int spring = 4500;
    int shudder = 0;
    for (const auto& s : speeds) {
        SCOPED_TRACE(std::to_string(static_cast<int>(s.knots)) + " kt" +
                     (s.onGround ? " on the ground" : ""));
        const size_t from = stickLog.Length();
        xplane.SetValues({s.knots, false, s.onGround});
        CouplingReports reports;
        Await(
            HidDevice::Stick, from,
            [&](const HidEvents& events) {
                reports = CouplingOf(Outputs(events), spring, shudder);
                const bool springThere = s.spring == spring || (!reports.springs.empty() &&
                                                                reports.springs.back() == s.spring);
                const bool shudderThere =
                    s.shudder == shudder ||
                    (!reports.shudders.empty() && reports.shudders.back() == s.shudder);
                return springThere && shudderThere;
            },
            "the spring at " + std::to_string(s.spring) + " and the shudder at " +
                std::to_string(s.shudder));
        EXPECT_EQ(reports.faults, "");
        spring = s.spring;
        shudder = s.shudder;
    }
    EXPECT_EQ(program->Quit(), 0u);
}

// A slow descent at 5 kt: the vortex ring's shake reaches the stick at its own 160 ms period, in
// steps of at most 500, the first report of that period at 500 or less.
TEST_F(CoupledStick, TheVortexRingsPeriodicReportCarriesItsPeriod) {
    TestXPlane xplane;
    StartCoupled(xplane);
    const size_t from = stickLog.Length();
    xplane.SetValues({5.0f, false, false, "", -6.0f});
    std::vector<std::pair<int, int>> sines; // magnitude and period, in ms
    Await(
        HidDevice::Stick, from,
        [&](const HidEvents& events) {
            sines.clear();
            for (const HidEvent& event : Outputs(events)) {
                if (const auto p = PeriodicOf(event); p && p->block == SineBlock) {
                    sines.emplace_back(p->magnitude, p->periodMs);
                }
            }
            return !sines.empty() && sines.back() == std::pair<int, int>{3000, 160};
        },
        "the vortex ring's 3000 at 160 ms");
    int previous = 0;
    for (const auto& [magnitude, periodMs] : sines) {
        SCOPED_TRACE(std::to_string(magnitude) + " at " + std::to_string(periodMs) + " ms");
        EXPECT_EQ(periodMs, 160);
        EXPECT_LE(std::abs(magnitude - previous), 500);
        previous = magnitude;
    }
    ASSERT_FALSE(sines.empty());
    EXPECT_LE(sines.front().first, 500);
    EXPECT_EQ(program->Quit(), 0u);
}

// The shudder shakes the pitch axis whether the axes are swapped at the start or in flight: Swap
// Axis turns the sine, one set-effect report, and starts it again.
TEST_F(CoupledStick, TheSineShakesAlongThePitchAxisWithAndWithoutSwapAxis) {
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "started swapped" : "started as they are");
        TestXPlane xplane;
        StartCoupled(xplane, swap);
        const size_t from = stickLog.Length();
        program->ClickSwapBox();
        const HidEvents turned = Outputs(AwaitReport(from, "start 4"));
        EXPECT_EQ(SineDirections(turned), std::vector<int>{swap ? AlongY : AlongX})
            << DescribeAll(turned);
        EXPECT_EQ(program->Quit(), 0u);
    }
}

} // namespace
