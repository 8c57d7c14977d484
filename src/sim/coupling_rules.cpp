/*
 * Turns a simulator's speed, descent and ground contact into force strengths, one tick at a time.
 * The speed curve scales the pilot's spring, while each shake cue gets a magnitude from its
 * percent and an intensity between 0 and 1. StrongestCue chooses among those magnitudes and
 * StepShake moves the one shake towards the choice in limited steps. The touchdown bump alone
 * needs a memory between ticks, kept in the caller's TouchdownWatch.
 */
#include "sim/coupling_rules.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

constexpr int32_t FullStrength = 10000;
constexpr double LiftStart = 12.0;
constexpr double LiftPeak = 20.0;
constexpr double LiftEnd = 28.0;
constexpr double VrsFadeStart = 10.0;
constexpr double VrsFadeEnd = 20.0;
constexpr double OverspeedRamp = 10.0;

// A cue's percent x 100 x its intensity of the moment.
int32_t CueMagnitude(int32_t percent, double intensity) {
    return static_cast<int32_t>(
        std::round(std::clamp(percent, 0, MaxCuePercent) * 100 * intensity));
}

} // namespace

double CurvePercent(const SpeedCurve& curve, double knots) {
    const SpeedPoint* points = curve.points;
    // A count of 0 still reads the first point, and one too large stays within the array.
    const int count = std::clamp(curve.count, 1, MaxCurvePoints);
    if (knots <= points[0].knots) {
        return points[0].percent;
    }
    for (int i = 1; i < count; ++i) {
        if (knots <= points[i].knots) {
            // The speed is above the previous point and not above this one, so the span cannot be
            // 0, even with two points at one speed. Between 40 knots at 50 percent and 80 at 100,
            // 50 knots gives 62.5.
            const double span = points[i].knots - points[i - 1].knots;
            const double along = (knots - points[i - 1].knots) / span;
            return points[i - 1].percent + along * (points[i].percent - points[i - 1].percent);
        }
    }
    return points[count - 1].percent;
}

int32_t CoupledSpring(int32_t pilotStrength, const SpeedCurve& curve, double knots) {
    const double scaled = std::round(pilotStrength * CurvePercent(curve, knots) / 100.0);
    // Clamped while still a double, so the cast is in range. A curve above 100 percent can
    // strengthen the spring, up to FullStrength.
    return static_cast<int32_t>(std::clamp(scaled, 0.0, static_cast<double>(FullStrength)));
}

double LiftTriangle(double knots) {
    if (knots <= LiftStart || knots >= LiftEnd) {
        return 0.0;
    }
    // Rises from 12 to 20 knots and falls to 28: both 16 and 24 knots give 0.5.
    if (knots <= LiftPeak) {
        return (knots - LiftStart) / (LiftPeak - LiftStart);
    }
    return (LiftEnd - knots) / (LiftEnd - LiftPeak);
}

int32_t ShudderMagnitude(int32_t shudderPercent, double knots, bool onGround) {
    if (onGround) {
        return 0;
    }
    return CueMagnitude(shudderPercent, LiftTriangle(knots));
}

// Lands exactly on the target instead of passing it; MoveStrengths compares for equality to end
// the coupling.
int32_t SlewTowards(int32_t current, int32_t target) {
    if (target > current) {
        return target - current > SlewStep ? current + SlewStep : target;
    }
    return current - target > SlewStep ? current - SlewStep : target;
}

uint32_t CuePeriod(Cue cue) {
    switch (cue) {
    case Cue::VortexRing:
        return 160000;
    case Cue::Overspeed:
        return 70000;
    case Cue::Touchdown:
        return 50000;
    case Cue::LiftShudder:
    case Cue::Count:
        break;
    }
    return 100000;
}

double VrsDescentIntensity(double verticalSpeed, int32_t startCm, int32_t fullCm) {
    // Vertical speed is positive upwards in m/s, so -7.5 becomes 750 cm/s of descent; with a start
    // of 500 and a full of 1000 that gives 0.5.
    const double descentCm = -verticalSpeed * 100.0;
    if (descentCm <= startCm) {
        return 0.0;
    }
    // Also covers a `fullCm` not above `startCm`, which would otherwise make the divisor below 0
    // or negative.
    if (descentCm >= fullCm) {
        return 1.0;
    }
    return (descentCm - startCm) / (fullCm - startCm);
}

double VrsAirspeedFade(double knots) {
    return std::clamp((VrsFadeEnd - knots) / (VrsFadeEnd - VrsFadeStart), 0.0, 1.0);
}

int32_t VortexRingMagnitude(int32_t percent, int32_t startCm, int32_t fullCm, double knots,
                            double verticalSpeed, bool onGround) {
    if (onGround) {
        return 0;
    }
    // A product, so the cue needs both a fast descent and a low airspeed: from 20 knots up it is 0
    // at any descent.
    return CueMagnitude(percent, VrsDescentIntensity(verticalSpeed, startCm, fullCm) *
                                     VrsAirspeedFade(knots));
}

double OverspeedIntensity(int32_t vne, double knots) {
    // A `vne` of 0 turns the cue off. With 150, the ramp runs from 140 knots, and 145 gives 0.5.
    if (vne == 0) {
        return 0.0;
    }
    return std::clamp((knots - (vne - OverspeedRamp)) / OverspeedRamp, 0.0, 1.0);
}

int32_t OverspeedMagnitude(int32_t percent, int32_t vne, double knots, bool onGround) {
    if (onGround) {
        return 0;
    }
    return CueMagnitude(percent, OverspeedIntensity(vne, knots));
}

Cue StrongestCue(const int32_t (&magnitudes)[CueCount], Cue playing) {
    size_t strongest = 0;
    for (size_t i = 1; i < CueCount; ++i) {
        if (magnitudes[i] > magnitudes[strongest]) {
            strongest = i;
        }
    }
    // A tie goes to the cue of the lower value. With all at 0 the playing cue is kept, so the
    // shake fades out on its own period.
    return magnitudes[strongest] > 0 ? static_cast<Cue>(strongest) : playing;
}

Shake StepShake(Shake shake, Cue target, int32_t targetMagnitude) {
    if (shake.playing == target) {
        return {SlewTowards(shake.magnitude, targetMagnitude), target};
    }
    // The period changes only once the old cue has faded to one step or less, and the new one
    // starts at no more than a step, which avoids a jump at full magnitude.
    if (shake.magnitude > SlewStep) {
        return {SlewTowards(shake.magnitude, 0), shake.playing};
    }
    return {std::min(SlewTowards(shake.magnitude, targetMagnitude), SlewStep), target};
}

namespace {

// The largest descent among the airborne samples within ContactWindowMs before `at`.
double ContactDescent(const TouchdownWatch& watch, uint64_t at) {
    double largest = 0.0;
    for (size_t i = 0; i < watch.recentCount; ++i) {
        const auto& recent = watch.recent[i];
        if (at - recent.at <= ContactWindowMs) {
            largest = std::max(largest, static_cast<double>(recent.descent));
        }
    }
    return largest;
}

// The bump for a contact at `descent` m/s: in proportion up to fullCm, none below the softest.
int32_t TouchdownBump(double descent, int32_t percent, int32_t fullCm) {
    if (descent * 100.0 < SoftestTouchdownCm || fullCm <= 0) {
        return 0;
    }
    return CueMagnitude(percent, std::min(1.0, descent * 100.0 / fullCm));
}

// Takes a sample not seen before into the watch; a contact after long enough in the air
// starts the bump.
void WatchSample(TouchdownWatch& watch, const TouchdownSample& sample, int32_t percent,
                 int32_t fullCm) {
    watch.lastAt = sample.at;
    if (!sample.onGround) {
        if (watch.airborneSince == 0) {
            watch.airborneSince = sample.at;
        }
        // A ring that overwrites the oldest sample. Its order does not matter to ContactDescent,
        // which goes by time, but the count and the next index must be reset together so that the
        // first `recentCount` places are the filled ones.
        watch.recent[watch.recentNext] = {sample.at, -sample.verticalSpeed};
        watch.recentNext = static_cast<uint8_t>((watch.recentNext + 1) % RecentDescentCount);
        watch.recentCount =
            static_cast<uint8_t>(std::min<size_t>(watch.recentCount + 1, RecentDescentCount));
        return;
    }
    // An `airborneSince` of 0 means no flight seen, so a watch that starts on the ground gives no
    // bump; nor does a hop shorter than ShortestFlightMs.
    if (watch.airborneSince != 0 && sample.at - watch.airborneSince >= ShortestFlightMs) {
        const int32_t bump = TouchdownBump(ContactDescent(watch, sample.at), percent, fullCm);
        if (bump > 0) {
            watch.bump = bump;
            watch.heldTicks = 0;
        }
    }
    watch.airborneSince = 0;
    watch.recentCount = 0;
    watch.recentNext = 0;
}

} // namespace

int32_t StepTouchdown(TouchdownWatch& watch, const TouchdownSample& sample, int32_t percent,
                      int32_t fullCm, int32_t felt) {
    if (!sample.live) {
        watch = TouchdownWatch{};
        return 0;
    }
    // Several ticks may see the same sample; its time tells whether it is new.
    if (sample.at != watch.lastAt) {
        WatchSample(watch, sample, percent, fullCm);
    }
    // The hold counts only ticks at which the shake has reached the bump, so the slew up to it
    // takes nothing from the hold. The caller passes -1 while another cue plays.
    if (watch.bump > 0 && felt == watch.bump && ++watch.heldTicks >= TouchdownHoldTicks) {
        watch.bump = 0;
    }
    return watch.bump;
}

bool OnGroundByHeight(double metres, int32_t groundBelowCm) {
    // Strictly below: with a limit of 200, 1.99 m is on the ground and 2 m is not.
    return metres * 100.0 < groundBelowCm;
}
