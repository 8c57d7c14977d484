/*
 * Turns one datagram into a sample, or refuses it whole. The tag and the closing newline are
 * checked first, then four numbers against their table of ranges, three flags, and the aircraft's
 * name. Values gather in locals until the last check has passed, which is what leaves the caller's
 * sample untouched on failure.
 */
#include "sim/flightgear_line.h"

#include "sim/sample_text.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <iterator>

namespace {

struct Range {
    double lowest;
    double highest;
};

// The numbers in the order they come, the airspeed in knots.
constexpr Range Numbers[] = {
    {0.0, HUGE_VAL},
    {SlowestAirspeed * KnotsPerMetrePerSecond, FastestAirspeed* KnotsPerMetrePerSecond},
    {LowestHeight, HighestHeight},
    {-FastestClimb, FastestClimb},
};
constexpr size_t FlagCount = 3; // the clock, the master, the wheels

bool ReadFlag(const char* at, const char* end, bool& flag) {
    // Exactly one character: an empty field or "01" is refused.
    if (end - at != 1 || (*at != '0' && *at != '1')) {
        return false;
    }
    flag = *at == '1';
    return true;
}

} // namespace

bool ParseFlightGearLine(const char* bytes, size_t length, FlightGearSample& sample) {
    constexpr char Tag[] = "quelna,1,";
    // sizeof counts the terminator, so the least length is 10: the tag's 9 characters and a
    // newline. Testing the length first keeps memcmp and the last-byte read within the datagram.
    if (bytes == nullptr || length > LongestFlightGearLine || length < sizeof Tag ||
        std::memcmp(bytes, Tag, sizeof Tag - 1) != 0 || bytes[length - 1] != '\n') {
        return false;
    }
    const char* at = bytes + sizeof Tag - 1;
    const char* end = bytes + length - 1; // before the newline
    double numbers[std::size(Numbers)];
    bool flags[FlagCount];
    for (size_t i = 0; i < std::size(Numbers) + FlagCount; ++i) {
        // Each of the seven fields must end in a comma before `end`, so `at` can reach `end` but
        // not pass it.
        const char* fieldEnd =
            static_cast<const char*>(std::memchr(at, ',', static_cast<size_t>(end - at)));
        if (fieldEnd == nullptr) {
            return false;
        }
        // Indexes 0 to 3 are numbers and 4 to 6 flags: i = 5 fills flags[1].
        const bool sound =
            i < std::size(Numbers)
                ? ReadDecimal(at, fieldEnd, Numbers[i].lowest, Numbers[i].highest, numbers[i])
                : ReadFlag(at, fieldEnd, flags[i - std::size(Numbers)]);
        if (!sound) {
            return false;
        }
        at = fieldEnd + 1;
    }
    // The name runs to the newline; a comma in it would be a field too many.
    wchar_t aircraft[LongestAircraftName + 1];
    if (!ReadAircraftName(at, end, ',', aircraft)) {
        return false;
    }
    sample.simTime = numbers[0];
    sample.airspeedKnots = numbers[1];
    sample.height = numbers[2];
    sample.verticalSpeed = numbers[3];
    sample.clockFrozen = flags[0];
    sample.masterFrozen = flags[1];
    sample.onWheels = flags[2];
    std::wmemcpy(sample.aircraft, aircraft, std::size(aircraft));
    return true;
}

bool IsFlightGearStarting(const FlightGearSample& sample) {
    // The flags and the name play no part; a single number other than zero makes the line count as
    // flight.
    return sample.simTime == 0.0 && sample.airspeedKnots == 0.0 && sample.height == 0.0 &&
           sample.verticalSpeed == 0.0;
}
