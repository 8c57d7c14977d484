#include "settings/settings_file.h"

#include "controller/controller_state.h"
#include "input/condition_effects.h"
#include "input/game_controllers.h"

#include <windows.h>

#include <limits>

namespace {

// The new file is written beside the old one and then put in its place, so that a failed or
// interrupted write never leaves a damaged settings file behind.
constexpr const wchar_t* PendingFileName = L"opt.dat.new";
constexpr int32_t PercentScale = 100;

// A percent from a hand-edited file may be far out of range; the strength saturates.
int32_t PercentToStrength(int32_t percent) {
    const int64_t strength = static_cast<int64_t>(percent) * PercentScale;
    if (strength > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (strength < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(strength);
}

bool ReadExactly(HANDLE file, void* buffer, DWORD size) {
    DWORD read = 0;
    return ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

bool WriteExactly(HANDLE file, const void* buffer, DWORD size) {
    DWORD written = 0;
    return WriteFile(file, buffer, size, &written, nullptr) && written == size;
}

} // namespace

SettingsRecord MakeSettingsRecord() {
    const LiveSettings& live = controllerState.live;
    SettingsRecord record{};
    record.deviceIndex = live.deviceIndex;
    record.buttonIndex = live.buttonIndex;
    record.springPercent = live.springStrength / PercentScale;
    record.damperPercent = live.damperStrength / PercentScale;
    record.frictionPercent = live.frictionStrength / PercentScale;
    record.swapAxes = live.swapAxes;
    record.trimmerMode = live.trimmerMode;
    return record;
}

void ApplySettingsRecord(const SettingsRecord& record) {
    LiveSettings& live = controllerState.live;
    if (record.deviceIndex >= 0 && record.deviceIndex < inputContext.deviceCount) {
        live.deviceIndex = record.deviceIndex;
    }
    if (record.buttonIndex >= 0 && record.buttonIndex < TrackedButtons) {
        live.buttonIndex = record.buttonIndex;
    }
    live.damperStrength = PercentToStrength(record.damperPercent);
    live.frictionStrength = PercentToStrength(record.frictionPercent);
    live.springStrength = PercentToStrength(record.springPercent);
    live.swapAxes = record.swapAxes;
    live.trimmerMode = record.trimmerMode;
    ApplyConditionSettings();
}

bool LoadSettings() {
    HANDLE file = CreateFileW(SettingsFileName, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    uint32_t magic = 0;
    SettingsRecord record{};
    // A short record is refused whole rather than applied with made-up fields.
    const bool complete = ReadExactly(file, &magic, sizeof magic) && magic == SettingsMagic &&
                          ReadExactly(file, &record, sizeof record);
    CloseHandle(file);
    if (!complete) {
        return false;
    }
    ApplySettingsRecord(record);
    return true;
}

bool SaveSettings() {
    // A read-only settings file is one the user froze. Windows refuses to move a file onto it,
    // but not every system does (Wine run by root replaces it), so it is refused here.
    const DWORD attributes = GetFileAttributesW(SettingsFileName);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        return false;
    }
    HANDLE file = CreateFileW(PendingFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const SettingsRecord record = MakeSettingsRecord();
    const uint32_t magic = SettingsMagic;
    const bool written = WriteExactly(file, &magic, sizeof magic) &&
                         WriteExactly(file, &record, sizeof record) && FlushFileBuffers(file);
    const bool closed = CloseHandle(file);
    if (written && closed &&
        MoveFileExW(PendingFileName, SettingsFileName,
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    DeleteFileW(PendingFileName);
    return false;
}
