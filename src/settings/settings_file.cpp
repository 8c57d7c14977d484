#include "settings/settings_file.h"

#include "input/condition_effects.h"
#include "input/game_controllers.h"
#include "platform/file_services.h"
#include "settings/companion_file.h"
#include "settings/store_file.h"
#include "state/controller_state.h"

#include <windows.h>

#include <cwchar>
#include <iterator>
#include <limits>

namespace {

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

// The file's 28 bytes: the tag, then the record.
#pragma pack(push, 1)
struct StoredSettings {
    uint32_t magic;
    SettingsRecord record;
};
#pragma pack(pop)
static_assert(sizeof(StoredSettings) == 28);

// Applies a record to the live settings and sends the effects their new parameters.
void ApplyRecord(const SettingsRecord& record) {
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

// The record the settings file holds; false when it holds none.
bool ReadStoredRecord(SettingsRecord& record) {
    HANDLE file = CreateFileW(SettingsFilePath(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    uint32_t magic = 0;
    // A short record is refused whole rather than applied with made-up fields.
    const bool complete = ReadExactly(file, &magic, sizeof magic) && magic == SettingsMagic &&
                          ReadExactly(file, &record, sizeof record);
    CloseHandle(file);
    return complete;
}

// Calls `take` with each file whose save failed and why.
template <typename Take> void ForEachFailedFile(Take take) {
    const SettingsFileState& state = settingsFileState;
    const struct {
        const wchar_t* name;
        DWORD error;
    } files[] = {{SettingsFilePath(), state.saveError},
                 {CompanionFilePath(), state.companionSaveError},
                 {DeskFile, state.deskSaveError}};
    for (const auto& file : files) {
        if (file.error != ERROR_SUCCESS) {
            take(file.name, file.error);
        }
    }
}

} // namespace

SettingsFileState settingsFileState;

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
    settingsFileState.changed = true;
    ApplyRecord(record);
}

void PreloadSettings() {
    LoadCompanionFile();
    SettingsRecord record{};
    if (!ReadStoredRecord(record)) {
        return;
    }
    ApplyRecord(record);
    // No controller is listed yet to hold the row against; it is kept, so that a save before
    // the stick comes up stores it as it was.
    if (record.deviceIndex >= 0 && record.deviceIndex < MaxDevices) {
        controllerState.live.deviceIndex = record.deviceIndex;
    }
}

bool LoadSettings() {
    // Whatever is found, the run has now seen the file: its own settings are the ones to keep.
    settingsFileState.read = true;
    // Read with it: without the controllers it names, the settings' row tells the trim
    // controller.
    LoadCompanionFile();
    SettingsRecord record{};
    if (!ReadStoredRecord(record)) {
        // A file that does not exist yet has brought its defaults: a stick in flight takes them
        // now, Swap Axis included.
        ApplyConditionSettings();
        return false;
    }
    ApplyRecord(record);
    return true;
}

bool SaveSettings() {
    SettingsFileState& state = settingsFileState;
    // Started before the stick was on, the run holds only the defaults: the user's stored
    // settings are worth more.
    const bool keepStored = !state.read && !state.changed;
    const StoredSettings stored{SettingsMagic, MakeSettingsRecord()};
    bool saved = StoreFile(SettingsFilePath(), &stored, sizeof stored, keepStored, state.saveError);
    static wchar_t text[CompanionTextLength];
    const size_t length = MakeCompanionText(text);
    // A companion file with a refused value keeps it until the user changes something.
    const bool companionSaved = StoreCompanionText(
        CompanionFilePath(), text, length, keepStored || (state.companionFaulty && !state.changed),
        state.companionSaveError);
    // The desk's keys live in the desk's file whatever file is in use; a save that fails keeps
    // them pending for the next.
    bool deskSaved = companionSaved;
    if (state.deskChanged && !IsDeskFile(CompanionFilePath())) {
        deskSaved = StoreDeskKeys(state.deskSaveError);
    }
    state.deskChanged = state.deskChanged && !deskSaved;
    return saved && companionSaved && deskSaved;
}

void StoreDeskChange() {
    SettingsFileState& state = settingsFileState;
    if (state.deskChanged && StoreDeskKeys(state.deskSaveError)) {
        state.deskChanged = false;
    }
}

bool SaveFailed() {
    return settingsFileState.saveError != ERROR_SUCCESS ||
           settingsFileState.companionSaveError != ERROR_SUCCESS ||
           settingsFileState.deskSaveError != ERROR_SUCCESS;
}

void ForgetSaveFailure() {
    settingsFileState.saveError = ERROR_SUCCESS;
    settingsFileState.companionSaveError = ERROR_SUCCESS;
    settingsFileState.deskSaveError = ERROR_SUCCESS;
}

void DescribeSaveFailure(wchar_t* text, DWORD size) {
    text[0] = L'\0';
    ForEachFailedFile([&](const wchar_t* name, DWORD error) {
        const size_t used = wcslen(text);
        if (used > 0 && used + 2 < size) {
            wcscat(text, L"\n\n");
        }
        const size_t start = wcslen(text);
        DescribeFailure(name, error, text + start, size - static_cast<DWORD>(start));
    });
}

void DescribeSaveFailureBriefly(wchar_t* text, DWORD size) {
    text[0] = L'\0';
    ForEachFailedFile([&](const wchar_t* name, DWORD error) {
        wchar_t reason[256];
        DescribeError(error, reason, std::size(reason));
        const size_t used = wcslen(text);
        swprintf(text + used, size - used, L"%ls%ls could not be saved: %ls", used > 0 ? L" " : L"",
                 BareName(name), reason);
    });
}

const wchar_t* BareName(const wchar_t* path) {
    const wchar_t* name = wcsrchr(path, L'\\');
    return name != nullptr ? name + 1 : path;
}
