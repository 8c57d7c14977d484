#include "settings/settings_file.h"

#include "input/game_controllers.h"
#include "platform/file_services.h"
#include "settings/companion_file.h"
#include "settings/store_file.h"
#include "state/controller_state.h"

#include <windows.h>

#include <cwchar>
#include <iterator>

namespace {

// Applies a record to the live settings; the controller sends them to the stick.
void ApplyRecord(const SettingsRecord& record) {
    controllerState.live =
        SettingsOfRecord(record, controllerState.live, inputContext.deviceCount, TrackedButtons);
}

// The record the settings file holds; false when it holds none.
bool ReadStoredRecord(SettingsRecord& record) {
    HANDLE file = CreateFileW(SettingsFilePath(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    uint8_t bytes[StoredSettingsSize];
    const bool read = ReadExactly(file, bytes, sizeof bytes);
    CloseHandle(file);
    return read && ParseStoredSettings(bytes, sizeof bytes, record);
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
    uint8_t stored[StoredSettingsSize];
    FormatStoredSettings(MakeSettingsRecord(), stored);
    bool saved = StoreFile(SettingsFilePath(), stored, sizeof stored, keepStored, state.saveError);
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
