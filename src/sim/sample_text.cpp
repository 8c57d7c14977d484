#include "sim/sample_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// Room for any number a simulator writes, and far more digits than a double holds.
constexpr size_t LongestNumber = 40;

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

} // namespace

bool ReadDecimal(const char* at, const char* end, double lowest, double highest, double& value) {
    const size_t length = static_cast<size_t>(end - at);
    if (length == 0 || length > LongestNumber || !IsDecimal(at, end)) {
        return false;
    }
    // strtod needs a terminator, which the datagram does not have where the number ends.
    char number[LongestNumber + 1];
    std::memcpy(number, at, length);
    number[length] = '\0';
    const double read = std::strtod(number, nullptr);
    if (!std::isfinite(read) || read < lowest || read > highest) {
        return false;
    }
    value = read;
    return true;
}

bool ReadAircraftName(const char* at, const char* end, char separator,
                      wchar_t (&name)[LongestAircraftName + 1]) {
    const size_t length = static_cast<size_t>(end - at);
    if (length > LongestAircraftName) {
        return false;
    }
    wchar_t read[LongestAircraftName + 1];
    for (size_t i = 0; i < length; ++i) {
        if (at[i] < ' ' || at[i] > '~' || (separator != '\0' && at[i] == separator)) {
            return false;
        }
        read[i] = static_cast<wchar_t>(at[i]);
    }
    read[length] = L'\0';
    std::wmemcpy(name, read, length + 1);
    return true;
}
