// The shaking cues' rules: the vortex ring's ramps and fade, the overspeed buffet's ramp, the
// choice of the strongest cue, the one sine's step, the cues' keys of the [Simulator] section,
// and the dialog's plot of them.
#include "import_seam.h"
#include "modal_answerer.h"
#include "program_fixture.h"

#include "settings/companion_file.h"
#include "settings/settings_file.h"
#include "sim/coupling.h"
#include "sim/sim_settings.h"
#include "ui/main_window.h"
#include "ui/resources/resource.h"
#include "ui/settings_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Runs the cue functions over tables of cases and compares each result with a figure worked out
// beforehand. The magnitude, choice and step functions are called directly with plain numbers, and
// Land chains StepTouchdown into StepShake to follow one bump tick by tick. The tests of the keys
// and the dialog go through global state instead: they call ResetProgramState and replace
// couplingState first, then load or save opt.ini or drive the real dialog, and read the settings
// back as one line of text. The plot test draws into a memory bitmap while TextOutW is diverted,
// so that both the written labels and the pixel colours can be checked.
extern "C" decltype(&TextOutW) __imp_TextOutW;

namespace {

// Cuts each wide character down to a char, which keeps ASCII intact and nothing beyond it. That is
// enough for the texts compared here, and it lets a failed comparison print readable text.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Gives the cue as text, so that comparing two cues with EXPECT_STREQ prints names rather than
// numbers on a failure. Count and any value outside the enumeration come out as "none".
const char* CueName(Cue cue) {
    switch (cue) {
    case Cue::LiftShudder:
        return "lift shudder";
    case Cue::VortexRing:
        return "vortex ring";
    case Cue::Overspeed:
        return "overspeed";
    case Cue::Touchdown:
        return "touchdown";
    case Cue::Count:
        break;
    }
    return "none";
}

// Vertical speed is negative in a descent and in m/s, while the two limits are positive and in
// cm/s. The intensity is the share of the way from the start to the full descent, held within 0
// and 1: at -3.25 m/s with 150 and 500 it is (3.25 - 1.5) / (5 - 1.5) = 0.5. A climb of 2 m/s
// gives 0, although its size is beyond the start.
TEST(VortexRing, TheDescentRampsFromVrsDescentToVrsFull) {
    const struct {
        double verticalSpeed;
        int32_t startCm, fullCm;
        double intensity;
    } cases[] = {
        {0.0, 150, 500, 0.0},   {2.0, 150, 500, 0.0},   {-1.0, 150, 500, 0.0},
        {-1.5, 150, 500, 0.0},  {-3.25, 150, 500, 0.5}, {-5.0, 150, 500, 1.0},
        {-20.0, 150, 500, 1.0}, {-1.85, 150, 500, 0.1}, {-2.0, 100, 300, 0.5},
        {-0.5, 50, 3000, 0.0},  {-30.0, 50, 3000, 1.0}, {-4.5, 400, 500, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.verticalSpeed) + " m/s, " + std::to_string(c.startCm) +
                     " to " + std::to_string(c.fullCm) + " cm/s");
        // The tolerance is needed because values such as 1.85 have no exact binary form, so the
        // quotient can miss 0.1 by a rounding error.
        EXPECT_NEAR(VrsDescentIntensity(c.verticalSpeed, c.startCm, c.fullCm), c.intensity, 1e-9);
    }
}

// The fade is 1 up to 10 kt, 0 from 20 kt on, and (20 - knots) / 10 between them, so 12.5 kt gives
// 0.75. A negative airspeed counts as slow and keeps the full strength.
TEST(VortexRing, FadesFromTenToTwentyKnots) {
    const struct {
        double knots, fade;
    } cases[] = {
        {-5, 1.0}, {0, 1.0}, {10, 1.0}, {12.5, 0.75}, {15, 0.5}, {19, 0.1}, {20, 0.0}, {90, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.knots) + " kt");
        EXPECT_NEAR(VrsAirspeedFade(c.knots), c.fade, 1e-9);
    }
}

// Magnitudes run to 10000, so one percent is 100. With 30 % at 15 kt and -3.25 m/s the product is
// 3000 * 0.5 * 0.5 = 750. Any one factor at zero silences the cue, and so does being on the
// ground, however fast the descent.
TEST(VortexRing, ItsMagnitudeIsThePercentTimesTheDescentTimesTheFade) {
    const struct {
        int32_t percent;
        double knots, verticalSpeed;
        bool onGround;
        int32_t magnitude;
    } cases[] = {
        {30, 5, -1.0, false, 0},     {30, 5, -3.25, false, 1500},  {30, 5, -6.0, false, 3000},
        {30, 15, -6.0, false, 1500}, {30, 20, -6.0, false, 0},     {30, 5, -6.0, true, 0},
        {0, 5, -6.0, false, 0},      {100, 0, -5.0, false, 10000}, {30, 5, 6.0, false, 0},
        {30, 15, -3.25, false, 750},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + " % at " + std::to_string(c.knots) + " kt, " +
                     std::to_string(c.verticalSpeed) + " m/s" +
                     (c.onGround ? ", on the ground" : ""));
        // Magnitudes are whole numbers and are compared exactly, so a change in how the product is
        // rounded or cut off can show up here.
        EXPECT_EQ(VortexRingMagnitude(c.percent, DefaultVrsDescentCm, DefaultVrsFullCm, c.knots,
                                      c.verticalSpeed, c.onGround),
                  c.magnitude);
    }
}

// The ramp starts 10 kt below Vne and is full at Vne: with Vne 100 and 30 %, 92.5 kt gives 3000 *
// 2.5 / 10 = 750. Above Vne it stays at the full percent instead of growing. A Vne of 0 means no
// limit is set, so even 500 kt gives nothing, where a plain ramp up to 0 kt would be full.
TEST(Overspeed, RampsOverTheTenKnotsBelowVneAndStaysAbove) {
    const struct {
        int32_t percent, vne;
        double knots;
        bool onGround;
        int32_t magnitude;
    } cases[] = {
        {30, 100, 0, false, 0},      {30, 100, 85, false, 0},     {30, 100, 90, false, 0},
        {30, 100, 92.5, false, 750}, {30, 100, 95, false, 1500},  {30, 100, 100, false, 3000},
        {30, 100, 110, false, 3000}, {30, 100, 400, false, 3000}, {30, 0, 500, false, 0},
        {30, 0, 5, false, 0},        {30, 124, 119, false, 1500}, {30, 100, 110, true, 0},
        {0, 100, 110, false, 0},     {100, 40, 40, false, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + " %, Vne " + std::to_string(c.vne) + " at " +
                     std::to_string(c.knots) + " kt" + (c.onGround ? ", on the ground" : ""));
        EXPECT_EQ(OverspeedMagnitude(c.percent, c.vne, c.knots, c.onGround), c.magnitude);
    }
}

// A tie goes to the cue that comes first in the order lift shudder, vortex ring, overspeed, even
// when a later one of the tied cues is playing. When all are zero the playing cue is kept, so that
// a sine dying away keeps its period instead of being switched to the lift shudder's.
TEST(Cues, TheStrongestIsTheTargetATieToTheFirstNamed) {
    const struct {
        int32_t lift, vortex, overspeed;
        Cue playing, chosen;
    } cases[] = {
        {2000, 0, 0, Cue::VortexRing, Cue::LiftShudder},
        {0, 1500, 0, Cue::LiftShudder, Cue::VortexRing},
        {0, 0, 1, Cue::LiftShudder, Cue::Overspeed},
        {1000, 1500, 1200, Cue::LiftShudder, Cue::VortexRing},
        {1500, 1500, 0, Cue::VortexRing, Cue::LiftShudder},
        {0, 1500, 1500, Cue::Overspeed, Cue::VortexRing},
        {900, 900, 900, Cue::Overspeed, Cue::LiftShudder},
        {0, 0, 0, Cue::Overspeed, Cue::Overspeed},
        {0, 0, 0, Cue::VortexRing, Cue::VortexRing},
        {0, 0, 0, Cue::LiftShudder, Cue::LiftShudder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lift) + " " + std::to_string(c.vortex) + " " +
                     std::to_string(c.overspeed) + ", playing " + CueName(c.playing));
        // The array is indexed by Cue, so the three values must stand in the enumeration's order.
        // Any element beyond them is zero and cannot win.
        const int32_t magnitudes[CueCount] = {c.lift, c.vortex, c.overspeed};
        EXPECT_STREQ(CueName(StrongestCue(magnitudes, c.playing)), CueName(c.chosen));
    }
}

// The four periods differ from one another, so each change of cue is also a change of the one
// sine's period. That is the change StepShake holds back until the magnitude is low.
TEST(Cues, EachPlaysItsOwnPeriod) {
    EXPECT_EQ(CuePeriod(Cue::LiftShudder), 100000u);
    EXPECT_EQ(CuePeriod(Cue::VortexRing), 160000u);
    EXPECT_EQ(CuePeriod(Cue::Overspeed), 70000u);
    EXPECT_EQ(CuePeriod(Cue::Touchdown), 50000u);
}

// --- The touchdown's bump -------------------------------------------------------------------

// One sample a tick, 50 ms apart: `airborneMs` in the air descending at `descent` m/s, with
// `lastDescent` for the last airborne sample, then on the ground. Gives the sine's magnitude
// at each tick from the contact on, as the coupling plays it.
std::vector<int32_t> Land(uint64_t airborneMs, float descent, float lastDescent,
                          int32_t percent = DefaultTouchdownPercent,
                          int32_t fullCm = DefaultTouchdownFullCm) {
    // The watch and the shake both carry over from tick to tick: the watch remembers the flight
    // before the contact, the shake what is being played now.
    TouchdownWatch watch{};
    Shake shake{0, Cue::LiftShudder};
    std::vector<int32_t> felt;
    uint64_t at = 10000;
    auto tick = [&](bool onGround, float verticalSpeed) {
        // StepTouchdown is told the magnitude of a bump in progress, or -1 when another cue holds
        // the sine. This feedback lets it tell that its bump has reached the peak and may fall, so
        // the shake of the tick before must be passed, ahead of the StepShake call below.
        const int32_t bump =
            StepTouchdown(watch, {true, at, onGround, verticalSpeed}, percent, fullCm,
                          shake.playing == Cue::Touchdown ? shake.magnitude : -1);
        // With no bump wanted, the playing cue is kept and its target becomes 0, so a bump that is
        // over fades out in its own period by 500 a tick.
        shake = StepShake(shake, bump > 0 ? Cue::Touchdown : shake.playing, bump);
        at += 50;
        return shake.magnitude;
    };
    // One sample on the ground comes first, so the flight begins with a real take-off rather than
    // with a watch that has seen nothing.
    tick(true, 0.0f);
    // The time from the first airborne sample to the contact is exactly airborneMs when that is a
    // multiple of 50: for 2000 there are 40 samples, and the contact comes one tick after the
    // last.
    for (uint64_t t = 0; t < airborneMs; t += 50) {
        // Descents are given as positive figures and negated here, so a negative argument is a
        // climb. The last airborne sample is the one for which t + 50 reaches airborneMs.
        tick(false, t + 50 >= airborneMs ? -lastDescent : -descent);
    }
    // Twelve ticks are 600 ms, enough to see a 1600 bump rise, hold and end, but a 4000 bump is
    // still at 2500 when the record stops.
    for (int i = 0; i < 12; ++i) {
        felt.push_back(tick(true, 0.0f));
    }
    return felt;
}

// Joins the values with single spaces, so that a whole sequence of ticks can be compared with a
// literal and printed as one line when it differs.
std::string Figures(const std::vector<int32_t>& values) {
    std::string text;
    for (int32_t value : values) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(value);
    }
    return text;
}

// The peak is the percent times the descent's share of TouchdownFull: 1.2 of 3 m/s at 40 % is
// 10000 * 0.4 * 0.4 = 1600. The sine climbs to it by 500 a tick, holds it for one more tick and
// falls by 500 a tick, hence 500 1000 1500 1600 1600 1100 600 100 0. A descent above TouchdownFull
// is capped at 4000, one below 0.3 m/s gives nothing, and so does a flight shorter than a second.
TEST(Touchdown, OneBumpInProportionToTheDescentAfterASecondInTheAir) {
    const struct {
        const char* name;
        uint64_t airborneMs;
        float descent;
        float lastDescent;
        const char* felt;
    } cases[] = {
        {"1.2 m/s after 2 s", 2000, 1.2f, 1.2f, "500 1000 1500 1600 1600 1100 600 100 0 0 0 0"},
        {"at TouchdownFull", 2000, 3.0f, 3.0f,
         "500 1000 1500 2000 2500 3000 3500 4000 4000 3500 3000 2500"},
        {"harder than TouchdownFull", 2000, 6.0f, 6.0f,
         "500 1000 1500 2000 2500 3000 3500 4000 4000 3500 3000 2500"},
        {"just under the softest", 2000, 0.29f, 0.29f, "0 0 0 0 0 0 0 0 0 0 0 0"},
        {"at the softest", 2000, 0.3f, 0.3f, "400 400 0 0 0 0 0 0 0 0 0 0"},
        {"a bounce just under 1 s", 950, 3.0f, 3.0f, "0 0 0 0 0 0 0 0 0 0 0 0"},
        {"just over 1 s", 1050, 1.2f, 1.2f, "500 1000 1500 1600 1600 1100 600 100 0 0 0 0"},
        // The flare: the descent of the last 0.5 s counts, not the last sample's.
        {"the flare's last sample softer", 2000, 1.2f, 0.1f,
         "500 1000 1500 1600 1600 1100 600 100 0 0 0 0"},
        {"a climb at the contact", 2000, -1.0f, -1.0f, "0 0 0 0 0 0 0 0 0 0 0 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Figures(Land(c.airborneMs, c.descent, c.lastDescent)), c.felt) << c.name;
    }
    // Land's last two arguments replace the default percent and full descent. A percent of 0 turns
    // the bump off, and a full descent of 50 cm/s is already exceeded by 1 m/s, so that landing
    // must match the capped one tick for tick.
    EXPECT_EQ(Figures(Land(2000, 3.0f, 3.0f, 0)), "0 0 0 0 0 0 0 0 0 0 0 0") << "Touchdown=0";
    EXPECT_EQ(Figures(Land(2000, 1.0f, 1.0f, 40, 50)), Figures(Land(2000, 3.0f, 3.0f)))
        << "TouchdownFull=0.5 with 1 m/s";
}

// Only the last 0.5 s before the contact counts: a hard descent earlier is forgotten.
TEST(Touchdown, TheDescentIsTheLargestOfTheLastHalfSecond) {
    // The contact at 2050 comes 1050 ms after the first airborne sample, so the flight is long
    // enough to count. The samples at 1000 and 1400 are 1050 and 650 ms old by then and drop out,
    // while those at 1600 and 1900 remain. The larger of these, 0.9 m/s, gives 4000 * 0.9 / 3 =
    // 1200.
    TouchdownWatch watch{};
    const struct {
        uint64_t at;
        bool onGround;
        float verticalSpeed;
    } samples[] = {{1000, false, -5.0f},
                   {1400, false, -0.5f},
                   {1600, false, -0.9f},
                   {1900, false, -0.2f},
                   {2050, true, 0.0f}};
    int32_t bump = 0;
    for (const auto& s : samples) {
        // Each call overwrites the result, so what is checked after the loop is the answer to the
        // last sample, the contact. The -1 says that no bump is playing.
        bump = StepTouchdown(watch, {true, s.at, s.onGround, s.verticalSpeed},
                             DefaultTouchdownPercent, DefaultTouchdownFullCm, -1);
    }
    EXPECT_EQ(bump, 1200) << "0.9 m/s of 3 m/s at 40 %";
}

// Paused, or with the data lost, the watch starts afresh: the first sample on the ground after
// it is no contact, and a bump playing stops.
TEST(Touchdown, NoBumpAcrossAPauseOrALoss) {
    // The first member of a sample says whether its data can be used. Each loop below puts two
    // seconds of descent at 2 m/s into the watch, which would make the next ground sample a
    // contact worth a bump.
    TouchdownWatch watch{};
    for (uint64_t at = 1000; at <= 3000; at += 50) {
        StepTouchdown(watch, {true, at, false, -2.0f}, 40, 300, -1);
    }
    EXPECT_EQ(StepTouchdown(watch, {false, 3050, true, 0.0f}, 40, 300, -1), 0) << "paused";
    EXPECT_EQ(StepTouchdown(watch, {true, 3100, true, 0.0f}, 40, 300, -1), 0) << "after it";
    for (uint64_t at = 4000; at <= 6000; at += 50) {
        StepTouchdown(watch, {true, at, false, -2.0f}, 40, 300, -1);
    }
    // This contact shows that the watch works again after the pause, so the zeros above come from
    // the pause and not from a watch that is stuck.
    EXPECT_GT(StepTouchdown(watch, {true, 6050, true, 0.0f}, 40, 300, -1), 0) << "a contact";
    EXPECT_EQ(StepTouchdown(watch, {false, 6050, true, 0.0f}, 40, 300, -1), 0) << "the loss";
    // The 500 passed here says that a bump is still sounding. It must not be taken up again once
    // the data returns.
    EXPECT_EQ(StepTouchdown(watch, {true, 6100, true, 0.0f}, 40, 300, 500), 0) << "after it";
}

// While the cue stays the same, the magnitude moves towards its target by 500 at the most. For
// another cue, a magnitude above 500 first falls by 500 in the old period, whatever the new target
// is: 700 becomes 200 and still belongs to the lift shudder. From 500 or less the new cue takes
// over at once, at its target or 500, whichever is smaller. The rows with 501 and 500 hold the two
// sides of that limit.
TEST(Shake, AnotherPeriodComesOnlyAtFiveHundredOrLess) {
    const struct {
        Shake from;
        Cue target;
        int32_t targetMagnitude;
        Shake next;
    } cases[] = {
        {{0, Cue::LiftShudder}, Cue::LiftShudder, 2000, {500, Cue::LiftShudder}},
        {{1800, Cue::LiftShudder}, Cue::LiftShudder, 2000, {2000, Cue::LiftShudder}},
        {{2000, Cue::VortexRing}, Cue::VortexRing, 0, {1500, Cue::VortexRing}},
        {{3000, Cue::LiftShudder}, Cue::VortexRing, 3000, {2500, Cue::LiftShudder}},
        {{3000, Cue::LiftShudder}, Cue::VortexRing, 9000, {2500, Cue::LiftShudder}},
        {{700, Cue::LiftShudder}, Cue::VortexRing, 3000, {200, Cue::LiftShudder}},
        {{501, Cue::Overspeed}, Cue::LiftShudder, 100, {1, Cue::Overspeed}},
        {{500, Cue::LiftShudder}, Cue::VortexRing, 3000, {500, Cue::VortexRing}},
        {{200, Cue::LiftShudder}, Cue::VortexRing, 3000, {500, Cue::VortexRing}},
        {{200, Cue::LiftShudder}, Cue::Overspeed, 100, {100, Cue::Overspeed}},
        {{0, Cue::VortexRing}, Cue::Overspeed, 3000, {500, Cue::Overspeed}},
        {{400, Cue::VortexRing}, Cue::Overspeed, 0, {0, Cue::Overspeed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.magnitude) + " of " + CueName(c.from.playing) +
                     " towards " + std::to_string(c.targetMagnitude) + " of " + CueName(c.target));
        const Shake next = StepShake(c.from, c.target, c.targetMagnitude);
        EXPECT_EQ(next.magnitude, c.next.magnitude);
        EXPECT_STREQ(CueName(next.playing), CueName(c.next.playing));
    }
}

// Every switch from any magnitude to any other cue's: each step moves 500 at the most, the
// period changes only in a step that carries 500 or less, and the target is reached.
TEST(Shake, EverySwitchFallsBeforeItsPeriodChanges) {
    // Steps of 250 include magnitudes that are not multiples of the 500 step, so the last, shorter
    // step onto a target is covered as well.
    for (int32_t from = 0; from <= 10000; from += 250) {
        for (int32_t to = 0; to <= 10000; to += 250) {
            Shake shake = {from, Cue::LiftShudder};
            int steps = 0;
            // The loop waits for the cue as well as the magnitude, since the two magnitudes may be
            // equal from the start. The longest way, 10000 to 10000, takes 19 steps down to 500,
            // one to switch and 19 up again, 39 in all, so the limit of 100 only stops a sequence
            // that fails to settle.
            while ((shake.magnitude != to || shake.playing != Cue::Overspeed) && steps < 100) {
                const Shake next = StepShake(shake, Cue::Overspeed, to);
                ASSERT_LE(std::abs(next.magnitude - shake.magnitude), SlewStep)
                    << from << " to " << to << ", step " << steps;
                // A switch is judged by the magnitude it ends on, as that is the first one played
                // in the new period.
                if (next.playing != shake.playing) {
                    ASSERT_LE(next.magnitude, SlewStep) << from << " to " << to;
                }
                shake = next;
                ++steps;
            }
            ASSERT_EQ(shake.magnitude, to) << from << " to " << to << ": never reached";
        }
    }
}

// --- The cues' keys -------------------------------------------------------------------------

void WriteCompanion(const std::wstring& text) {
    // The byte order mark at the front marks the file as UTF-16, the encoding in which the wide
    // text is written out unchanged below.
    const std::wstring whole = L"\xFEFF" + text;
    // The relative name puts the file in the current directory, so a caller sets up its
    // ScratchDirectory first. CREATE_ALWAYS empties a file that is already there.
    HANDLE file = CreateFileW(L"opt.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A failed assertion leaves this helper but not the test that called it, which goes on to its
    // own checks.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, whole.data(), static_cast<DWORD>(whole.size() * sizeof(wchar_t)), &written,
              nullptr);
    CloseHandle(file);
}

// Formats the seven keys through the program's own FormatSimKey, so the descents held in cm/s
// appear as metres, 225 as 2.25. The order of the keys here fixes the order of the expected texts
// in the tests below.
std::string CueKeysText(const SimSettings& sim) {
    std::string text;
    for (SimKey key : {SimKey::VrsDescent, SimKey::VrsFull, SimKey::Vrs, SimKey::Vne,
                       SimKey::Overspeed, SimKey::Touchdown, SimKey::TouchdownFull}) {
        wchar_t value[SimKeyTextLength];
        FormatSimKey(key, sim, value);
        if (!text.empty()) {
            text += ' ';
        }
        text += Narrow(value);
    }
    return text;
}

// A value out of range or badly written falls back to its own default, while the other keys of the
// section are kept. The two descents are also checked as a pair: if the start is not below the
// full descent, both go back to 1.5 and 5. The pair is checked after defaults are filled in, so
// VrsFull=1 alone fails against the default start of 1.5.
TEST(CueKeys, ABadValueCostsItsKeyAndTheDescentsKeepTheirOrder) {
    const struct {
        const char* what;
        const wchar_t* section;
        const char* read;    // VrsDescent VrsFull Vrs Vne Overspeed Touchdown TouchdownFull
        const wchar_t* said; // in the box; nullptr: no box
    } cases[] = {
        {"none", L"", "1.5 5 30 0 30 40 3", nullptr},
        {"all good", L"VrsDescent=2.25\r\nVrsFull=8\r\nVrs=45\r\nVne=124\r\nOverspeed=60\r\n",
         "2.25 8 45 124 60 40 3", nullptr},
        {"the least and the most",
         L"VrsDescent=0.5\r\nVrsFull=30\r\nVrs=0\r\nVne=40\r\nOverspeed=100\r\n",
         "0.5 30 0 40 100 40 3", nullptr},
        {"the highest VrsDescent", L"VrsDescent=20\r\nVrsFull=20.5\r\nVne=400\r\n",
         "20 20.5 30 400 30 40 3", nullptr},
        {"a VrsDescent too small", L"VrsDescent=0.25\r\n", "1.5 5 30 0 30 40 3",
         L"[Simulator] VrsDescent=0.25 is not valid; Quelna uses 1.5 instead."},
        {"a VrsDescent too large", L"VrsDescent=20.5\r\nVrsFull=25\r\n", "1.5 25 30 0 30 40 3",
         L"[Simulator] VrsDescent=20.5 is not valid; Quelna uses 1.5 instead."},
        {"a VrsFull too large", L"VrsFull=30.01\r\nVrs=10\r\n", "1.5 5 10 0 30 40 3",
         L"[Simulator] VrsFull=30.01 is not valid; Quelna uses 5 instead."},
        {"a VrsDescent in feet a minute", L"VrsDescent=300\r\n", "1.5 5 30 0 30 40 3",
         L"[Simulator] VrsDescent=300 is not valid; Quelna uses 1.5 instead."},
        {"a VrsDescent not below VrsFull", L"VrsDescent=6\r\nVrsFull=6\r\nVrs=40\r\n",
         "1.5 5 40 0 30 40 3",
         L"[Simulator] VrsDescent=6 is not below VrsFull=6; Quelna uses 1.5 and 5 instead."},
        {"a VrsFull below the default VrsDescent", L"VrsFull=1\r\n", "1.5 5 30 0 30 40 3",
         L"[Simulator] VrsDescent=1.5 is not below VrsFull=1; Quelna uses 1.5 and 5 instead."},
        {"a Vrs above 100", L"Vrs=101\r\n", "1.5 5 30 0 30 40 3",
         L"[Simulator] Vrs=101 is not valid; Quelna uses 30 instead."},
        {"a Vrs with a decimal", L"Vrs=20.5\r\n", "1.5 5 30 0 30 40 3",
         L"[Simulator] Vrs=20.5 is not valid; Quelna uses 30 instead."},
        {"a Vne below 40", L"Vne=39\r\n", "1.5 5 30 0 30 40 3",
         L"[Simulator] Vne=39 is not valid; Quelna uses 0 instead."},
        {"a Vne above 400", L"Vne=401\r\nOverspeed=50\r\n", "1.5 5 30 0 50 40 3",
         L"[Simulator] Vne=401 is not valid; Quelna uses 0 instead."},
        {"a negative Overspeed", L"Overspeed=-1\r\n", "1.5 5 30 0 30 40 3",
         L"[Simulator] Overspeed=-1 is not valid; Quelna uses 30 instead."},
        {"an empty Overspeed", L"Overspeed=\r\n", "1.5 5 30 0 30 40 3",
         L"[Simulator] Overspeed= is not valid; Quelna uses 30 instead."},
        {"the least and the most touchdown", L"Touchdown=0\r\nTouchdownFull=0.5\r\n",
         "1.5 5 30 0 30 0 0.5", nullptr},
        {"a full touchdown at 10 m/s", L"Touchdown=100\r\nTouchdownFull=10\r\n",
         "1.5 5 30 0 30 100 10", nullptr},
        {"a Touchdown above 100", L"Touchdown=101\r\n", "1.5 5 30 0 30 40 3",
         L"[Simulator] Touchdown=101 is not valid; Quelna uses 40 instead."},
        {"a TouchdownFull too small", L"TouchdownFull=0.49\r\nTouchdown=20\r\n",
         "1.5 5 30 0 30 20 3",
         L"[Simulator] TouchdownFull=0.49 is not valid; Quelna uses 3 instead."},
        {"a TouchdownFull too large", L"TouchdownFull=10.01\r\n", "1.5 5 30 0 30 40 3",
         L"[Simulator] TouchdownFull=10.01 is not valid; Quelna uses 3 instead."},
        {"a TouchdownFull with three decimals", L"TouchdownFull=2.125\r\n", "1.5 5 30 0 30 40 3",
         L"[Simulator] TouchdownFull=2.125 is not valid; Quelna uses 3 instead."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The global state outlasts a case, so it is reset before each one; otherwise a fault or a
        // value from the row before could pass for this row's result.
        ResetProgramState();
        couplingState = CouplingState{};
        // What another aircraft's file gave: none of it stays.
        couplingState.settings.vrsDescentCm = 300;
        couplingState.settings.vrsFullCm = 900;
        couplingState.settings.vrsPercent = 70;
        couplingState.settings.vne = 150;
        couplingState.settings.overspeedPercent = 80;
        couplingState.settings.touchdownPercent = 70;
        couplingState.settings.touchdownFullCm = 500;
        ScratchDirectory here{L"cue-keys"};
        // Shudder=25 stands in front of the keys under test in each case, to show that a bad cue
        // key does not cost a neighbour its value.
        WriteCompanion(std::wstring(L"[Simulator]\r\nShudder=25\r\n") + c.section);
        // Loading succeeds even when a value is refused. The fault is reported through
        // companionFaulty and companionProblem instead.
        EXPECT_TRUE(LoadCompanionFile());
        EXPECT_EQ(CueKeysText(couplingState.settings), c.read);
        EXPECT_EQ(couplingState.settings.shudderPercent, 25);
        const std::wstring problem = settingsFileState.companionProblem;
        EXPECT_EQ(settingsFileState.companionFaulty, c.said != nullptr);
        if (c.said == nullptr) {
            EXPECT_EQ(Narrow(problem), "");
        } else {
            // The message is searched rather than compared whole: it has to name the file and
            // contain the expected sentence, and other text around them is allowed.
            EXPECT_NE(problem.find(L"opt.ini"), std::wstring::npos) << Narrow(problem);
            EXPECT_NE(problem.find(c.said), std::wstring::npos) << Narrow(problem);
        }
    }
}

// Each of the seven values differs from its default, so a key left out on saving or skipped on
// loading would change the text at the end.
TEST(CueKeys, AreWrittenAsTheyAreRead) {
    ResetProgramState();
    couplingState = CouplingState{};
    ScratchDirectory here{L"cue-keys-written"};
    couplingState.settings.vrsDescentCm = 225;
    couplingState.settings.vrsFullCm = 800;
    couplingState.settings.vrsPercent = 45;
    couplingState.settings.vne = 124;
    couplingState.settings.overspeedPercent = 60;
    couplingState.settings.touchdownPercent = 65;
    couplingState.settings.touchdownFullCm = 425;
    EXPECT_TRUE(SaveSettings());
    // Clearing the settings between saving and loading makes the file the only place the values
    // can come back from.
    couplingState = CouplingState{};
    EXPECT_TRUE(LoadCompanionFile());
    EXPECT_EQ(CueKeysText(couplingState.settings), "2.25 8 45 124 60 65 4.25");
}

// The dialog refuses a bad field with a message naming it, where the file's reader falls back to a
// default. When the two descents are out of order, the message depends on what differs from the
// values in use, 1.5 and 5: a change to the start alone, as in 6 and 5, blames the start, while a
// changed full descent is blamed even if both changed, as in 8 and 6.
TEST(CueKeys, TheDialogNamesTheFieldThatBreaksItsRule) {
    const struct {
        const char* what;
        const wchar_t* fields[7]; // the cue keys' fields, in CueKeysText's order
        const wchar_t* named;     // the message; nullptr: taken
        const char* read;
    } cases[] = {
        {"all right",
         {L"2.5", L"7.25", L"45", L"124", L"60", L"40", L"3"},
         nullptr,
         "2.5 7.25 45 124 60 40 3"},
        {"a descent too small",
         {L"0.4", L"5", L"30", L"0", L"30", L"40", L"3"},
         L"The vortex ring's descent, 0.4: must be metres a second from 0.5 to 20, with at most "
         L"two decimals, such as 1.5.",
         nullptr},
        {"a full descent too large",
         {L"1.5", L"31", L"30", L"0", L"30", L"40", L"3"},
         L"The vortex ring's full descent, 31: must be metres a second from 0.5 to 30, with at "
         L"most two decimals, such as 1.5.",
         nullptr},
        {"the descent changed, above the full descent",
         {L"6", L"5", L"30", L"0", L"30", L"40", L"3"},
         L"The vortex ring's descent, 6: must be below the full descent, 5.",
         nullptr},
        {"the descent changed, equal to the full descent",
         {L"5", L"5", L"30", L"0", L"30", L"40", L"3"},
         L"The vortex ring's descent, 5: must be below the full descent, 5.",
         nullptr},
        {"the full descent changed, below the descent",
         {L"1.5", L"1.25", L"30", L"0", L"30", L"40", L"3"},
         L"The vortex ring's full descent, 1.25: must be above the descent it begins at, 1.5.",
         nullptr},
        {"both changed, out of order",
         {L"8", L"6", L"30", L"0", L"30", L"40", L"3"},
         L"The vortex ring's full descent, 6: must be above the descent it begins at, 8.",
         nullptr},
        {"a vortex ring above 100",
         {L"1.5", L"5", L"101", L"0", L"30", L"40", L"3"},
         L"The vortex ring, 101: must be a whole percent from 0 to 100.",
         nullptr},
        {"a Vne of 30",
         {L"1.5", L"5", L"30", L"30", L"30", L"40", L"3"},
         L"Vne, 30: must be whole knots from 40 to 400, or 0 for none.",
         nullptr},
        {"a touchdown's bump of its own",
         {L"1.5", L"5", L"30", L"0", L"30", L"55", L"2.5"},
         nullptr,
         "1.5 5 30 0 30 55 2.5"},
        {"a touchdown above 100",
         {L"1.5", L"5", L"30", L"0", L"30", L"120", L"3"},
         L"The touchdown, 120: must be a whole percent from 0 to 100.",
         nullptr},
        {"a touchdown's full descent too small",
         {L"1.5", L"5", L"30", L"0", L"30", L"40", L"0.25"},
         L"The touchdown's full descent, 0.25: must be metres a second from 0.5 to 10, with at "
         L"most two decimals, such as 1.5.",
         nullptr},
        {"an empty touchdown's full descent",
         {L"1.5", L"5", L"30", L"0", L"30", L"40", L""},
         L"The touchdown's full descent is empty: it must be metres a second from 0.5 to 10, "
         L"with at most two decimals, such as 1.5.",
         nullptr},
        {"an overspeed of 1.5",
         {L"1.5", L"5", L"30", L"0", L"1.5", L"40", L"3"},
         L"The overspeed buffet, 1.5: must be a whole percent from 0 to 100.",
         nullptr},
    };
    // The controls stand in the same order as the fields of each case, because one index walks
    // through both arrays.
    const int controls[] = {IDC_SIM_VRS_DESCENT,   IDC_SIM_VRS_FULL,  IDC_SIM_VRS,
                            IDC_SIM_VNE,           IDC_SIM_OVERSPEED, IDC_SIM_TOUCHDOWN,
                            IDC_SIM_TOUCHDOWN_FULL};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        couplingState = CouplingState{};
        ASSERT_TRUE(CreateTestMainWindow());
        {
            // Cancel closes the message, and the dialog once OK did not.
            ModalAnswerer answerer(IDCANCEL);
            // The callback may run more than once and also for the message box. The fields are
            // filled a single time, and only in the box that has the vortex ring's field.
            bool filled = false;
            answerer.whileOpen = [&](HWND box) {
                if (filled || GetDlgItem(box, IDC_SIM_VRS) == nullptr) {
                    return;
                }
                // The flag is set before OK is sent, because a refused field opens its message
                // while that SendMessageW is still running, and the callback can then be entered
                // again.
                filled = true;
                for (size_t i = 0; i < std::size(controls); ++i) {
                    SetDlgItemTextW(box, controls[i], c.fields[i]);
                }
                SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            };
            // The dialog is modal, so this call returns once it is closed, and the list of boxes
            // read next is complete.
            SendMessageW(viewState.mainWindow, WM_COMMAND, IDM_SIM_SETTINGS, 0);
            const std::vector<ModalBox>& boxes = answerer.Boxes();
            ASSERT_GE(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0].Shows(L"1.5")) << "the descent in use is shown";
            EXPECT_TRUE(boxes[0].Shows(L"V&ne (knots; 0 is none):"));
            // A refused field makes two boxes, the dialog and its message. Accepted fields leave
            // the dialog alone.
            ASSERT_EQ(boxes.size(), c.named != nullptr ? 2u : 1u);
            if (c.named != nullptr) {
                // The message is the last text collected from the second box, and an empty list
                // gives an empty string instead of a read past its end.
                const std::wstring said = boxes[1].texts.empty() ? L"" : boxes[1].texts.back();
                EXPECT_EQ(Narrow(said), Narrow(c.named));
            }
        }
        // A refusal must leave all the settings at their defaults, including the fields that were
        // valid, and must not mark the settings as changed.
        EXPECT_EQ(CueKeysText(couplingState.settings),
                  c.read != nullptr ? c.read : "1.5 5 30 0 30 40 3");
        EXPECT_EQ(settingsFileState.changed, c.read != nullptr);
        DestroyTestMainWindow();
    }
}

// --- The plot -------------------------------------------------------------------------------

std::vector<std::string> drawnTexts;
// Holds the genuine function while the import pointer is diverted. It is a global, like the list
// of texts, because RecordTextOut has to be a plain function with a fixed signature and cannot
// carry state of its own.
decltype(&TextOutW) realTextOut = nullptr;

// Notes the text and then passes the call on, so the labels are still drawn into the bitmap. The
// string is built from the given length, since TextOutW does not require a terminating zero.
BOOL WINAPI RecordTextOut(HDC dc, int x, int y, const wchar_t* text, int length) {
    drawnTexts.push_back(Narrow(std::wstring(text, static_cast<size_t>(length))));
    return realTextOut(dc, x, y, text, length);
}

// The plot drawn into a bitmap of its own, with the texts it wrote, in order.
struct DrawnPlot {
    static constexpr int Width = 300;
    static constexpr int Height = 300;
    // One value for each pixel, row by row from the top, so the pixel at x and y is found at y *
    // Width + x.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(Width * Height);
    std::vector<std::string> texts;

    // The colour at that airspeed and percent, by the plot's own scales.
    COLORREF At(double knots, double percent, int topKnots) const {
        // The strip of PlotLabelRoom rows at the bottom belongs to the labels and is left out of
        // the percent scale.
        const int plotHeight = Height - PlotLabelRoom;
        // Airspeed 0 falls on column 0 and topKnots on the last column, 299. With a top of 160, 20
        // kt is 20 * 299 / 160 = 37.4, which is column 37. The airspeed and the percent must lie
        // within their scales, as the index is not checked.
        const int x = static_cast<int>(std::lround(knots * (Width - 1) / topKnots));
        // Rows count downwards, so 0 % is the lowest row of the plot area and PlotTopPercent is
        // row 0.
        const int y = plotHeight - 1 -
                      static_cast<int>(std::lround(percent * (plotHeight - 1) / PlotTopPercent));
        const uint32_t q = pixels[static_cast<size_t>(y * Width + x)];
        // The bitmap keeps red in the third byte and blue in the lowest, while a COLORREF has them
        // the other way round, so the channels are taken apart and put together again.
        return RGB(q >> 16 & 0xFF, q >> 8 & 0xFF, q & 0xFF);
    }
};

// Draws the plot once off screen and returns copies of its pixels and texts, so the result
// outlives the GDI objects, which are released before the return.
DrawnPlot Draw(const SimSettings& settings, bool live, double knots) {
    DrawnPlot plot;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = DrawnPlot::Width;
    // A negative height makes the bitmap run from the top row down, which is the order At relies
    // on.
    info.bmiHeader.biHeight = -DrawnPlot::Height;
    info.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel the rows need no padding, so the whole picture can be copied as one run
    // of values.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    drawnTexts.clear();
    // The real address must be read before the seam replaces it; read afterwards, it would be
    // RecordTextOut itself, which would then call itself without end.
    realTextOut = __imp_TextOutW;
    {
        const ImportSeam seam(__imp_TextOutW, RecordTextOut);
        DrawSettingsPlot(dc, RECT{0, 0, DrawnPlot::Width, DrawnPlot::Height}, settings, live,
                         knots);
    }
    // GDI may hold drawing calls back in a batch. They have to be carried out before the bitmap's
    // memory is read directly.
    GdiFlush();
    const auto* quads = static_cast<const uint32_t*>(bits);
    // The pixels are copied while the bitmap exists, as deleting it also frees the memory that
    // bits points to.
    plot.pixels.assign(quads, quads + DrawnPlot::Width * DrawnPlot::Height);
    plot.texts = drawnTexts;
    // The bitmap is taken out of the device context first, because GDI does not delete a bitmap
    // that is still selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return plot;
}

// The scales are labelled, the live mark says its airspeed, and each band's strength is said in
// the legend and drawn on the percent scale: its column reaches its percent, not above.
TEST(SettingsPlot, LabelsItsScalesTheMarkAndEachBandAtItsStrength) {
    // These are the fill colours expected of the lift band and the Vne ramp. They are compared
    // exactly, so a new colour in the plot needs the same change here.
    constexpr COLORREF Lift = RGB(190, 228, 190);
    constexpr COLORREF Vne = RGB(244, 196, 190);
    SimSettings defaults;
    SimSettings strong;
    strong.shudderPercent = 60;
    strong.vrsPercent = 0;
    strong.vne = 150;
    strong.overspeedPercent = 80;
    // Texts are compared in the order they are drawn: airspeed scale, percent scale, the live mark
    // if there is one, then the legend. With Vne 150 the scale ends at 170 kt, its middle label is
    // 85, and 79.6 kt is rounded to 80. The sample points lie where a band has its full height:
    // 160 kt is past Vne, and at 20 kt the vortex ring has faded out and leaves the lift band to
    // be seen.
    const struct {
        const char* what;
        SimSettings settings;
        bool live;
        double knots;
        std::vector<std::string> texts;
        double bandKnots; // where a band stands at its full strength
        int32_t bandPercent;
        COLORREF band;
    } cases[] = {
        {"the defaults, not live",
         defaults,
         false,
         0.0,
         {"0", "80", "160 kt", "0 %", "100 %", "200 %", "spring", "lift band 20 %",
          "vortex ring 30 %", "Vne ramp off"},
         20.0,
         20,
         Lift},
        {"strong cues, live at 79.6 kt",
         strong,
         true,
         79.6,
         {"0", "85", "170 kt", "0 %", "100 %", "200 %", "now 80 kt", "spring", "lift band 60 %",
          "vortex ring off", "Vne ramp 80 %"},
         160.0,
         80,
         Vne},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DrawnPlot plot = Draw(c.settings, c.live, c.knots);
        EXPECT_EQ(plot.texts, c.texts);
        // The top of the airspeed scale comes from the plot's own function, so that At looks up
        // the same column the drawing used.
        const int top = PlotTopKnots(c.settings);
        // Two percent on either side of the edge leaves room for rounding to whole rows. Together
        // the checks pin the band's height: the first fails if it is too low, the second if it is
        // too high.
        EXPECT_EQ(plot.At(c.bandKnots, c.bandPercent - 2, top), c.band) << "below its strength";
        EXPECT_NE(plot.At(c.bandKnots, c.bandPercent + 2, top), c.band) << "above its strength";
    }
}

} // namespace
