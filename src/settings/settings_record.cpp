/*
 * Moves the settings between three shapes: the stored bytes, the packed record in percent, and the
 * live settings in strength units. A load takes ParseStoredSettings first and hands its record to
 * SettingsOfRecord, which checks the indexes and scales the percents. FormatStoredSettings lays a
 * record out as the bytes the parse accepts.
 */
#include "settings/settings_record.h"

#include <cstring>
#include <limits>

namespace {

// A percent from a hand-edited file may be far out of range; the strength saturates.
int32_t PercentToStrength(int32_t percent) {
    // Multiplied in 64 bits: 30000000 percent gives 3000000000, past the int32_t limit, and has to
    // be clamped before the cast back.
    const int64_t strength = static_cast<int64_t>(percent) * PercentScale;
    if (strength > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (strength < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(strength);
}

} // namespace

void FormatStoredSettings(const SettingsRecord& record, uint8_t (&bytes)[StoredSettingsSize]) {
    std::memcpy(bytes, &SettingsMagic, sizeof SettingsMagic);
    std::memcpy(bytes + sizeof SettingsMagic, &record, sizeof record);
}

bool ParseStoredSettings(const uint8_t* bytes, size_t size, SettingsRecord& record) {
    uint32_t magic = 0;
    // A short record is refused whole rather than applied with made-up fields.
    if (size < StoredSettingsSize) {
        return false;
    }
    // Copied rather than read in place, as `bytes` need not be aligned for a uint32_t.
    std::memcpy(&magic, bytes, sizeof magic);
    if (magic != SettingsMagic) {
        return false;
    }
    std::memcpy(&record, bytes + sizeof magic, sizeof record);
    return true;
}

LiveSettings SettingsOfRecord(const SettingsRecord& record, const LiveSettings& live,
                              int32_t devices, int32_t buttons) {
    // Starting from `live` keeps an index refused below as it was.
    LiveSettings next = live;
    if (record.deviceIndex >= 0 && record.deviceIndex < devices) {
        next.deviceIndex = record.deviceIndex;
    }
    if (record.buttonIndex >= 0 && record.buttonIndex < buttons) {
        next.buttonIndex = record.buttonIndex;
    }
    next.damperStrength = PercentToStrength(record.damperPercent);
    next.frictionStrength = PercentToStrength(record.frictionPercent);
    next.springStrength = PercentToStrength(record.springPercent);
    next.swapAxes = record.swapAxes;
    next.trimmerMode = record.trimmerMode;
    return next;
}
