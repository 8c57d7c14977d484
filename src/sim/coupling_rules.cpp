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

// A whole number of at most `digits` digits at `at`, within `limit`; moves past it.
bool ReadWhole(const wchar_t*& at, const wchar_t* end, int digits, int32_t limit, int32_t& value) {
    const wchar_t* start = at;
    int64_t number = 0;
    while (at < end && *at >= L'0' && *at <= L'9' && at - start < digits) {
        number = number * 10 + (*at - L'0');
        ++at;
    }
    if (at == start || (at < end && *at >= L'0' && *at <= L'9') || number > limit) {
        return false;
    }
    value = static_cast<int32_t>(number);
    return true;
}

// The run of digits at `at`, moved past: how many, and their value, held at INT32_MAX.
size_t ReadDigits(const wchar_t*& at, const wchar_t* end, int32_t& value) {
    const wchar_t* start = at;
    int64_t number = 0;
    for (; at < end && *at >= L'0' && *at <= L'9'; ++at) {
        number = std::min<int64_t>(number * 10 + (*at - L'0'), INT32_MAX);
    }
    value = static_cast<int32_t>(number);
    return static_cast<size_t>(at - start);
}

// A cue's percent x 100 x its intensity of the moment.
int32_t CueMagnitude(int32_t percent, double intensity) {
    return static_cast<int32_t>(
        std::round(std::clamp(percent, 0, MaxCuePercent) * 100 * intensity));
}

} // namespace

CurveCheck CheckSpeedCurve(const wchar_t* text, size_t length, SpeedCurve& curve) {
    constexpr size_t KnotsDigits = 4;
    constexpr size_t PercentDigits = 3;
    if (length == 0) {
        return {CurveFault::Empty, 0, 0, 0};
    }
    SpeedCurve read{};
    const wchar_t* end = text + length;
    for (const wchar_t* at = text;; ++at) {
        const wchar_t* pairEnd = std::find(at, end, L' ');
        const int32_t previous = read.count > 0 ? read.points[read.count - 1].knots : 0;
        const auto fault = [&](CurveFault kind) {
            return CurveCheck{kind, static_cast<size_t>(at - text),
                              static_cast<size_t>(pairEnd - at), previous};
        };
        if (at == pairEnd) {
            return fault(CurveFault::Spacing);
        }
        if (read.count == MaxCurvePoints) {
            return fault(CurveFault::TooManyPairs);
        }
        SpeedPoint point{};
        const wchar_t* digits = at;
        const size_t knotsDigits = ReadDigits(digits, pairEnd, point.knots);
        if (knotsDigits == 0 || digits == pairEnd || *digits != L':') {
            return fault(CurveFault::NotAPair);
        }
        ++digits;
        const size_t percentDigits = ReadDigits(digits, pairEnd, point.percent);
        if (percentDigits == 0 || digits != pairEnd) {
            return fault(CurveFault::NotAPair);
        }
        if (knotsDigits > KnotsDigits || point.knots > MaxCurveKnots) {
            return fault(CurveFault::KnotsRange);
        }
        if (percentDigits > PercentDigits || point.percent > MaxCurvePercent) {
            return fault(CurveFault::PercentRange);
        }
        if (read.count > 0 && point.knots <= previous) {
            return fault(CurveFault::KnotsNotRising);
        }
        read.points[read.count++] = point;
        if (pairEnd == end) {
            break;
        }
        at = pairEnd;
    }
    curve = read;
    return {CurveFault::None, 0, 0, 0};
}

bool ParseSpeedCurve(const wchar_t* text, size_t length, SpeedCurve& curve) {
    return CheckSpeedCurve(text, length, curve).fault == CurveFault::None;
}

void FormatSpeedCurve(const SpeedCurve& curve, wchar_t (&text)[CurveTextLength]) {
    size_t used = 0;
    text[0] = L'\0';
    for (int i = 0; i < curve.count && i < MaxCurvePoints; ++i) {
        const size_t room = CurveTextLength - used;
        const int written = swprintf(text + used, room, i == 0 ? L"%d:%d" : L" %d:%d",
                                     curve.points[i].knots, curve.points[i].percent);
        // mingw's swprintf answers a cut with the length it needed: the pair that did not fit
        // goes, and the text ends with the last whole one.
        if (written < 0 || static_cast<size_t>(written) >= room) {
            text[used] = L'\0';
            return;
        }
        used += static_cast<size_t>(written);
    }
}

double CurvePercent(const SpeedCurve& curve, double knots) {
    const SpeedPoint* points = curve.points;
    const int count = std::clamp(curve.count, 1, MaxCurvePoints);
    if (knots <= points[0].knots) {
        return points[0].percent;
    }
    for (int i = 1; i < count; ++i) {
        if (knots <= points[i].knots) {
            const double span = points[i].knots - points[i - 1].knots;
            const double along = (knots - points[i - 1].knots) / span;
            return points[i - 1].percent + along * (points[i].percent - points[i - 1].percent);
        }
    }
    return points[count - 1].percent;
}

int32_t CoupledSpring(int32_t pilotStrength, const SpeedCurve& curve, double knots) {
    const double scaled = std::round(pilotStrength * CurvePercent(curve, knots) / 100.0);
    return static_cast<int32_t>(std::clamp(scaled, 0.0, static_cast<double>(FullStrength)));
}

double LiftTriangle(double knots) {
    if (knots <= LiftStart || knots >= LiftEnd) {
        return 0.0;
    }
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
    const double descentCm = -verticalSpeed * 100.0;
    if (descentCm <= startCm) {
        return 0.0;
    }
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
    return CueMagnitude(percent, VrsDescentIntensity(verticalSpeed, startCm, fullCm) *
                                     VrsAirspeedFade(knots));
}

double OverspeedIntensity(int32_t vne, double knots) {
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
    return magnitudes[strongest] > 0 ? static_cast<Cue>(strongest) : playing;
}

Shake StepShake(Shake shake, Cue target, int32_t targetMagnitude) {
    if (shake.playing == target) {
        return {SlewTowards(shake.magnitude, targetMagnitude), target};
    }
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
        watch.recent[watch.recentNext] = {sample.at, -sample.verticalSpeed};
        watch.recentNext = static_cast<uint8_t>((watch.recentNext + 1) % RecentDescentCount);
        watch.recentCount =
            static_cast<uint8_t>(std::min<size_t>(watch.recentCount + 1, RecentDescentCount));
        return;
    }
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
    if (sample.at != watch.lastAt) {
        WatchSample(watch, sample, percent, fullCm);
    }
    if (watch.bump > 0 && felt == watch.bump && ++watch.heldTicks >= TouchdownHoldTicks) {
        watch.bump = 0;
    }
    return watch.bump;
}

bool ParsePercent(const wchar_t* text, size_t length, int32_t& percent) {
    const wchar_t* at = text;
    int32_t value = 0;
    if (!ReadWhole(at, text + length, 3, MaxCuePercent, value) || at != text + length) {
        return false;
    }
    percent = value;
    return true;
}

bool ParseHundredths(const wchar_t* text, size_t length, int32_t lowest, int32_t highest,
                     int32_t& hundredths) {
    const wchar_t* at = text;
    const wchar_t* end = text + length;
    int32_t whole = 0;
    if (!ReadWhole(at, end, 2, highest / 100, whole)) {
        return false;
    }
    int32_t fraction = 0;
    if (at < end) {
        if (*at != L'.') {
            return false;
        }
        ++at;
        const wchar_t* decimals = at;
        if (!ReadWhole(at, end, 2, 99, fraction)) {
            return false;
        }
        if (at - decimals == 1) {
            fraction *= 10;
        }
    }
    const int32_t value = whole * 100 + fraction;
    if (at != end || value < lowest || value > highest) {
        return false;
    }
    hundredths = value;
    return true;
}

bool ParseGroundBelow(const wchar_t* text, size_t length, int32_t& centimetres) {
    return ParseHundredths(text, length, 0, MaxGroundBelowCm, centimetres);
}

void FormatHundredths(int32_t hundredths, wchar_t (&text)[CurveTextLength]) {
    const int32_t whole = hundredths / 100;
    const int32_t fraction = hundredths % 100;
    if (fraction == 0) {
        swprintf(text, CurveTextLength, L"%d", whole);
    } else if (fraction % 10 == 0) {
        swprintf(text, CurveTextLength, L"%d.%d", whole, fraction / 10);
    } else {
        swprintf(text, CurveTextLength, L"%d.%02d", whole, fraction);
    }
}

bool ParseVne(const wchar_t* text, size_t length, int32_t& knots) {
    const wchar_t* at = text;
    int32_t value = 0;
    if (!ReadWhole(at, text + length, 3, MaxVne, value) || at != text + length ||
        (value != 0 && value < LowestVne)) {
        return false;
    }
    knots = value;
    return true;
}

bool OnGroundByHeight(double metres, int32_t groundBelowCm) {
    return metres * 100.0 < groundBelowCm;
}

bool ParseSimAddress(const wchar_t* text, size_t length, SimAddress& address) {
    const wchar_t* at = text;
    const wchar_t* end = text + length;
    uint32_t host = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at == end || *at != L'.') {
                return false;
            }
            ++at;
        }
        int32_t part = 0;
        if (!ReadWhole(at, end, 3, 255, part)) {
            return false;
        }
        host = host << 8 | static_cast<uint32_t>(part);
    }
    uint16_t port = DefaultXPlanePort;
    if (at < end) {
        if (*at != L':') {
            return false;
        }
        ++at;
        if (!ParsePort(at, static_cast<size_t>(end - at), port)) {
            return false;
        }
    }
    address = {host, port};
    return true;
}

bool ParsePort(const wchar_t* text, size_t length, uint16_t& port) {
    const wchar_t* at = text;
    int32_t value = 0;
    if (!ReadWhole(at, text + length, 5, MaxPort, value) || value == 0 || at != text + length) {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

void FormatSimAddress(const SimAddress& address, wchar_t (&text)[AddressTextLength]) {
    swprintf(text, AddressTextLength, L"%u.%u.%u.%u:%u", address.host >> 24,
             address.host >> 16 & 0xFF, address.host >> 8 & 0xFF, address.host & 0xFF,
             static_cast<unsigned>(address.port));
}

bool IsLoopback(const SimAddress& address) {
    return address.host >> 24 == 127;
}

bool IsFullPath(const wchar_t* path) {
    const bool drive =
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
        path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    return drive || (path[0] == L'\\' && path[1] == L'\\');
}

bool ParseDllPath(const wchar_t* text, size_t length, wchar_t (&path)[DllPathLength]) {
    if (length >= DllPathLength) {
        return false;
    }
    wchar_t read[DllPathLength];
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < L' ' || text[i] == 0x7F) {
            return false;
        }
        read[i] = text[i];
    }
    read[length] = L'\0';
    if (length > 0 && !IsFullPath(read)) {
        return false;
    }
    wmemcpy(path, read, length + 1);
    return true;
}
