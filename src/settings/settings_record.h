// The settings record in percent, as opt.dat holds it after its tag, and its rules: the file's
// bytes to the record, and the record to the live settings. Pure, no file.
#pragma once

#include "state/controller_state.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct SettingsRecord {
    int32_t deviceIndex;
    int32_t buttonIndex;
    int32_t springPercent;
    int32_t damperPercent;
    int32_t frictionPercent;
    uint8_t swapAxes;
    uint8_t trimmerMode;
    uint8_t filler[2];
};
#pragma pack(pop)
static_assert(sizeof(SettingsRecord) == 24);

constexpr uint32_t SettingsMagic = 0x08A4B509;
// The file's bytes: the tag, then the record.
constexpr size_t StoredSettingsSize = sizeof SettingsMagic + sizeof(SettingsRecord);
// A strength in device units is a percent of this many.
constexpr int32_t PercentScale = 100;

// The file's bytes for the record.
void FormatStoredSettings(const SettingsRecord& record, uint8_t (&bytes)[StoredSettingsSize]);
// The record of the file's first StoredSettingsSize bytes; false, with `record` untouched, for
// a short file or one without the tag.
bool ParseStoredSettings(const uint8_t* bytes, size_t size, SettingsRecord& record);
// The live settings the record gives, over `live`: a device row out of the `devices` listed, or
// a button past `buttons`, keeps the row or button in force; a percent far out of range
// saturates.
LiveSettings SettingsOfRecord(const SettingsRecord& record, const LiveSettings& live,
                              int32_t devices, int32_t buttons);
