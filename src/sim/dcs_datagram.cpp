#include "sim/dcs_datagram.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>

namespace {

constexpr double KnotsPerMetrePerSecond = 1.943844;
// Room for any number the export writes, and far more digits than a double holds.
constexpr size_t LongestNumber = 40;

struct Field {
    const char* key;
    double lowest;
    double highest;
};

// In the order they come; the name follows them.
constexpr Field Fields[] = {
    {"t=", 0.0, HUGE_VAL},
    {"ias=", -30.0, 600.0},
    {"agl=", -100.0, 100000.0},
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

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips a run of digits; true when there was at least one.
bool SkipDigits(const char*& at, const char* end) {
    const char* start = at;
    while (at < end && IsDigit(*at)) {
        ++at;
    }
    return at > start;
}

// A decimal number, as Lua's formats write one: a minus sign, digits with a point, an exponent.
// Nothing else (no "nan", "inf", hexadecimal, a plus sign or white space) reaches strtod.
bool IsDecimal(const char* at, const char* end) {
    if (at < end && *at == '-') {
        ++at;
    }
    bool digits = SkipDigits(at, end);
    if (at < end && *at == '.') {
        ++at;
        digits = SkipDigits(at, end) || digits;
    }
    if (!digits) {
        return false;
    }
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at < end && (*at == '-' || *at == '+')) {
            ++at;
        }
        if (!SkipDigits(at, end)) {
            return false;
        }
    }
    return at == end;
}

// Reads "key=number " at `at`; the number must be finite and within the field's range.
bool ReadField(const char*& at, const char* end, const Field& field, double& value) {
    if (!Skip(at, end, field.key)) {
        return false;
    }
    const char* space = static_cast<const char*>(std::memchr(at, ' ', end - at));
    if (space == nullptr || space == at || static_cast<size_t>(space - at) > LongestNumber ||
        !IsDecimal(at, space)) {
        return false;
    }
    char number[LongestNumber + 1];
    std::memcpy(number, at, space - at);
    number[space - at] = '\0';
    value = std::strtod(number, nullptr);
    at = space + 1;
    return std::isfinite(value) && value >= field.lowest && value <= field.highest;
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
    const size_t nameLength = static_cast<size_t>(end - at);
    if (nameLength > LongestAircraftName) {
        return false;
    }
    wchar_t name[LongestAircraftName + 1];
    for (size_t i = 0; i < nameLength; ++i) {
        if (at[i] < ' ' || at[i] > '~') {
            return false;
        }
        name[i] = static_cast<wchar_t>(at[i]);
    }
    name[nameLength] = L'\0';

    sample.modelTime = values[0];
    sample.airspeedKnots = values[1] * KnotsPerMetrePerSecond;
    sample.height = values[2];
    sample.verticalSpeed = values[3];
    std::wmemcpy(sample.name, name, nameLength + 1);
    return true;
}
