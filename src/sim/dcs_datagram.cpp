#include "sim/dcs_datagram.h"

#include "sim/sample_text.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <iterator>

namespace {

struct Field {
    const char* key;
    double lowest;
    double highest;
};

// In the order they come, the airspeed in m/s; the name follows them.
constexpr Field Fields[] = {
    {"t=", 0.0, HUGE_VAL},
    {"ias=", SlowestAirspeed, FastestAirspeed},
    {"agl=", LowestHeight, HighestHeight},
    {"vs=", -FastestClimb, FastestClimb},
};

// Steps over the text when the bytes at `at` begin with it.
bool Skip(const char*& at, const char* end, const char* text) {
    const size_t length = std::strlen(text);
    if (static_cast<size_t>(end - at) < length || std::memcmp(at, text, length) != 0) {
        return false;
    }
    at += length;
    return true;
}

// Reads "key=number " at `at`; the number must be finite and within the field's range.
bool ReadField(const char*& at, const char* end, const Field& field, double& value) {
    if (!Skip(at, end, field.key)) {
        return false;
    }
    const char* space = static_cast<const char*>(std::memchr(at, ' ', end - at));
    if (space == nullptr || !ReadDecimal(at, space, field.lowest, field.highest, value)) {
        return false;
    }
    at = space + 1;
    return true;
}

} // namespace

bool ParseDcsDatagram(const char* bytes, size_t length, DcsSample& sample) {
    if (bytes == nullptr || length > LongestDcsDatagram) {
        return false;
    }
    const char* at = bytes;
    const char* end = bytes + length;
    // One line: its line break, if the export sends one, is not part of the name.
    if (end > at && end[-1] == '\n') {
        --end;
        if (end > at && end[-1] == '\r') {
            --end;
        }
    }
    if (!Skip(at, end, "QUELNA1 ")) {
        return false;
    }
    double values[std::size(Fields)];
    for (size_t i = 0; i < std::size(Fields); ++i) {
        if (!ReadField(at, end, Fields[i], values[i])) {
            return false;
        }
    }
    if (!Skip(at, end, "name=")) {
        return false;
    }
    wchar_t name[LongestAircraftName + 1];
    if (!ReadAircraftName(at, end, '\0', name)) {
        return false;
    }

    sample.modelTime = values[0];
    sample.airspeedKnots = values[1] * KnotsPerMetrePerSecond;
    sample.height = values[2];
    sample.verticalSpeed = values[3];
    std::wmemcpy(sample.name, name, std::size(name));
    return true;
}
