// The settings record in percent, its conversion to the live settings, and the settings file.
#pragma once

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
constexpr const wchar_t* SettingsFileName = L"opt.dat";

SettingsRecord MakeSettingsRecord();
void ApplySettingsRecord(const SettingsRecord& record);
bool LoadSettings();
bool SaveSettings();
