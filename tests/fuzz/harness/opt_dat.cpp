// opt.dat's 28 bytes: a refused file leaves the record as it was; a taken record formats back
// to the same bytes, and gives live settings within their ranges.
#include "harness.h"
#include "settings/settings_record.h"

#include <limits>

namespace {
constexpr const char* HarnessName = "opt_dat";
constexpr int32_t Devices = 3;
constexpr int32_t Buttons = 32;

// The strength a percent gives: saturated at the ends of int32_t.
bool StrengthOf(int32_t percent, int32_t strength) {
    const int64_t exact = static_cast<int64_t>(percent) * PercentScale;
    const int64_t lowest = std::numeric_limits<int32_t>::min();
    const int64_t highest = std::numeric_limits<int32_t>::max();
    return strength == (exact < lowest ? lowest : exact > highest ? highest : exact);
}
} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SettingsRecord record{7, 8, 9, 10, 11, 1, 2, {3, 4}};
    const SettingsRecord before = record;
    if (!ParseStoredSettings(data, size, record)) {
        REQUIRE(std::memcmp(&record, &before, sizeof record) == 0,
                "a refused file leaves the record");
        return 0;
    }
    uint8_t bytes[StoredSettingsSize];
    FormatStoredSettings(record, bytes);
    REQUIRE(std::memcmp(bytes, data, sizeof bytes) == 0, "format then parse gives the same bytes");
    const LiveSettings live{1, 2, 4500, 8000, 0, 0, Instantaneous};
    const LiveSettings next = SettingsOfRecord(record, live, Devices, Buttons);
    REQUIRE(next.deviceIndex == record.deviceIndex || next.deviceIndex == live.deviceIndex,
            "the device row is the record's or the one in force");
    REQUIRE(next.deviceIndex >= 0 && next.deviceIndex < Devices, "the device row is a listed one");
    REQUIRE(next.buttonIndex >= 0 && next.buttonIndex < Buttons, "the button is a tracked one");
    REQUIRE(StrengthOf(record.springPercent, next.springStrength) &&
                StrengthOf(record.damperPercent, next.damperStrength) &&
                StrengthOf(record.frictionPercent, next.frictionStrength),
            "a strength is its percent, saturated");
    return 0;
}
