/*
 * Turns the texts of the coupling's settings into values and back. The number parsers move a
 * cursor through the text with ReadWhole or ReadDigits and demand that it ends exactly at the
 * given length, so the text needs no ending zero. Results are built in locals and handed to the
 * caller only after the whole text has passed. ParseSimAddress leaves its tail to ParsePort, and
 * ParseSpeedCurve is CheckSpeedCurve without the details of the fault.
 */
#include "sim/value_rules.h"

#include <algorithm>
#include <cwchar>

namespace {

// A whole number of at most `digits` digits at `at`, within `limit`; moves past it.
bool ReadWhole(const wchar_t*& at, const wchar_t* end, int digits, int32_t limit, int32_t& value) {
    const wchar_t* start = at;
    int64_t number = 0;
    while (at < end && *at >= L'0' && *at <= L'9' && at - start < digits) {
        number = number * 10 + (*at - L'0');
        ++at;
    }
    // A digit still waiting means the number is too long: with three allowed, "1000" stops after
    // "100" and fails on the last zero. Leading zeros count as digits too. On failure `value` is
    // untouched, but `at` may have moved.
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
        // Holding the value at each step keeps any length of run from overflowing; the 64-bit
        // product of the held value and ten still fits.
        number = std::min<int64_t>(number * 10 + (*at - L'0'), INT32_MAX);
    }
    value = static_cast<int32_t>(number);
    return static_cast<size_t>(at - start);
}

} // namespace

// Takes one pair per pass and stops at the first fault. Within a pair the form is checked before
// the ranges, so "9999:x" is NotAPair rather than KnotsRange.
CurveCheck CheckSpeedCurve(const wchar_t* text, size_t length, SpeedCurve& curve) {
    constexpr size_t KnotsDigits = 4;
    constexpr size_t PercentDigits = 3;
    // Told apart here, because the loop would report an empty text as Spacing.
    if (length == 0) {
        return {CurveFault::Empty, 0, 0, 0};
    }
    SpeedCurve read{};
    const wchar_t* end = text + length;
    for (const wchar_t* at = text;; ++at) {
        // Without a further space this is `end`, which marks the last pair.
        const wchar_t* pairEnd = std::find(at, end, L' ');
        const int32_t previous = read.count > 0 ? read.points[read.count - 1].knots : 0;
        // Reports the pair of the current pass: for "0:70 40:x" the fault is at 5 with length 4.
        const auto fault = [&](CurveFault kind) {
            return CurveCheck{kind, static_cast<size_t>(at - text),
                              static_cast<size_t>(pairEnd - at), previous};
        };
        // A space at the end leads here too: after "0:70 " the next pass starts at the end of the
        // text and finds an empty pair.
        if (at == pairEnd) {
            return fault(CurveFault::Spacing);
        }
        // Must come before the pair is stored, or it would be written past the array.
        if (read.count == MaxCurvePoints) {
            return fault(CurveFault::TooManyPairs);
        }
        SpeedPoint point{};
        const wchar_t* digits = at;
        const size_t knotsDigits = ReadDigits(digits, pairEnd, point.knots);
        // The end is tested before the character is read, since the pair may end where the text
        // does.
        if (knotsDigits == 0 || digits == pairEnd || *digits != L':') {
            return fault(CurveFault::NotAPair);
        }
        ++digits;
        const size_t percentDigits = ReadDigits(digits, pairEnd, point.percent);
        if (percentDigits == 0 || digits != pairEnd) {
            return fault(CurveFault::NotAPair);
        }
        // The count of digits matters beside the value: "00040" is 40 but has five digits, and is
        // refused.
        if (knotsDigits > KnotsDigits || point.knots > MaxCurveKnots) {
            return fault(CurveFault::KnotsRange);
        }
        if (percentDigits > PercentDigits || point.percent > MaxCurvePercent) {
            return fault(CurveFault::PercentRange);
        }
        // Equal knots are refused as well. The first pair is exempt, since `previous` is then only
        // a filler 0 and a curve may start at 0 knots.
        if (read.count > 0 && point.knots <= previous) {
            return fault(CurveFault::KnotsNotRising);
        }
        read.points[read.count++] = point;
        if (pairEnd == end) {
            break;
        }
        // Stands on the space; the loop's own step moves past it. In "0:70 40:100" this goes from
        // 4 to 5, where the second pair begins.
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
    // The second bound keeps a count larger than the array from reading past it.
    for (int i = 0; i < curve.count && i < MaxCurvePoints; ++i) {
        // Includes the place for the ending zero, so a pair that needs exactly `room` characters
        // is already cut. "0:70" brings `used` to 4, and " 40:100" then to 11.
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

bool ParsePercent(const wchar_t* text, size_t length, int32_t& percent) {
    const wchar_t* at = text;
    int32_t value = 0;
    // The last test refuses anything after the number, such as "50%" or "50 ".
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
    // Only a first bound on the whole part: with a highest of 2000, "20.5" passes here and is
    // refused below as 2050.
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
        // At least one digit must follow the point, so "2." is refused.
        if (!ReadWhole(at, end, 2, 99, fraction)) {
            return false;
        }
        // A single decimal means tenths: "1.5" reads 5, becomes 50 and gives 150, while "1.05" has
        // two decimals and gives 105.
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
        // The padding keeps 105 as "1.05"; without it the text would be "1.5", which reads back as
        // 150.
        swprintf(text, CurveTextLength, L"%d.%02d", whole, fraction);
    }
}

bool ParseVne(const wchar_t* text, size_t length, int32_t& knots) {
    const wchar_t* at = text;
    int32_t value = 0;
    // Zero is let through beside the range; a number between it and LowestVne is refused.
    if (!ReadWhole(at, text + length, 3, MaxVne, value) || at != text + length ||
        (value != 0 && value < LowestVne)) {
        return false;
    }
    knots = value;
    return true;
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
        // A colon with nothing after it fails here, since ParsePort needs at least one digit.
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
    // The port is written even when it is the default. A shift binds tighter than &, so each part
    // is shifted down before it is masked.
    swprintf(text, AddressTextLength, L"%u.%u.%u.%u:%u", address.host >> 24,
             address.host >> 16 & 0xFF, address.host >> 8 & 0xFF, address.host & 0xFF,
             static_cast<unsigned>(address.port));
}

bool IsLoopback(const SimAddress& address) {
    // The whole 127.x.x.x block counts, not just 127.0.0.1.
    return address.host >> 24 == 127;
}

// Each test stops at the first mismatch, so a short zero-ended path is not read past its end.
// "C:file" is refused, because it depends on the drive's current directory.
bool IsFullPath(const wchar_t* path) {
    const bool drive =
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
        path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    return drive || (path[0] == L'\\' && path[1] == L'\\');
}

bool ParseDllPath(const wchar_t* text, size_t length, wchar_t (&path)[DllPathLength]) {
    // Equal is too long as well: the ending zero needs the last place.
    if (length >= DllPathLength) {
        return false;
    }
    wchar_t read[DllPathLength];
    for (size_t i = 0; i < length; ++i) {
        // This also catches a zero inside the text, which would make the path end before `length`.
        if (text[i] < L' ' || text[i] == 0x7F) {
            return false;
        }
        read[i] = text[i];
    }
    read[length] = L'\0';
    // Needs the zero written just above. An empty text skips the test and is stored as an empty
    // path.
    if (length > 0 && !IsFullPath(read)) {
        return false;
    }
    wmemcpy(path, read, length + 1);
    return true;
}
