#include "settings/settings_file.h"

#include "input/condition_effects.h"
#include "input/game_controllers.h"
#include "platform/file_services.h"
#include "settings/companion_file.h"
#include "state/controller_state.h"

#include <shellapi.h>
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <iterator>
#include <limits>

namespace {

// Room for the companion file's ending added to the name, and the pending file's after it.
constexpr size_t LongestPath = MAX_PATH - 1 - 8;
constexpr int32_t PercentScale = 100;
// A reason names at most one path; a longer one, handed over by another start, is cut.
constexpr size_t LongestReason = MAX_PATH + 256;

constexpr const wchar_t* HowToStart =
    L"\n\nStart Quelna without an argument to keep its settings in opt.dat in the working "
    L"directory, or with the settings file of one aircraft, for example:\n"
    L"quelna.exe \"C:\\Sims\\Quelna\\AH-64.dat\"\n\n";

// Why one name cannot be the settings file; None, with its full path in `path`, when it can.
FileRefusal JudgeName(const wchar_t* name, wchar_t (&path)[MAX_PATH]) {
    if (*name == L'\0') {
        return FileRefusal::NoName;
    }
    for (const wchar_t* c = name; *c != L'\0'; ++c) {
        if (*c == L'"') {
            return FileRefusal::Quote;
        }
        if (*c < L' ' || wcschr(L"<>|?*", *c) != nullptr) {
            return FileRefusal::BadCharacter;
        }
    }
    const DWORD length = GetFullPathNameW(name, MAX_PATH, path, nullptr);
    if (length == 0 || length > LongestPath) {
        return FileRefusal::TooLong;
    }
    const DWORD attributes = GetFileAttributesW(path);
    if (path[length - 1] == L'\\' ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))) {
        return FileRefusal::Folder;
    }
    // A typo in the folder would otherwise show only at the quit, when the save fails.
    wchar_t folder[MAX_PATH];
    FolderOf(path, folder);
    const DWORD folderAttributes = GetFileAttributesW(folder);
    if (folderAttributes == INVALID_FILE_ATTRIBUTES ||
        !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return FileRefusal::NoFolder;
    }
    return FileRefusal::None;
}

// Why the program's arguments name no usable settings file, in `problem`; false when they name
// one, whose full path is then in `path`.
bool RefuseSettingsFile(int count, const wchar_t* argument, wchar_t (&path)[MAX_PATH],
                        wchar_t* problem, DWORD size) {
    if (count > 1) {
        swprintf(problem, size,
                 L"Quelna takes one settings file, but was given %d arguments. Put quotes "
                 L"around a path with spaces.",
                 count);
        return true;
    }
    wchar_t folder[MAX_PATH];
    switch (JudgeName(argument, path)) {
    case FileRefusal::None:
        return false;
    case FileRefusal::NoName:
        swprintf(problem, size, L"The settings file named on the command line has no name.");
        break;
    case FileRefusal::Quote:
    case FileRefusal::BadCharacter:
        swprintf(problem, size, L"\"%.*ls\" cannot be the name of a file.",
                 static_cast<int>(LongestPath), argument);
        break;
    case FileRefusal::TooLong:
        swprintf(problem, size, L"The settings file's path is longer than %d characters.",
                 static_cast<int>(LongestPath));
        break;
    case FileRefusal::Folder:
        swprintf(problem, size, L"\"%ls\" is a folder, not a settings file.", path);
        break;
    case FileRefusal::NoFolder:
        FolderOf(path, folder);
        swprintf(problem, size, L"The settings file's folder \"%ls\" does not exist.", folder);
        break;
    }
    return true;
}

// The full path named against the file in use.
NextSettingsFile CompareWithFileInUse(const wchar_t* inUse, const wchar_t* next) {
    return CompareStringOrdinal(inUse, -1, next, -1, TRUE) != CSTR_EQUAL ? NextSettingsFile::Other
                                                                         : NextSettingsFile::Same;
}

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

// The file's 28 bytes: the tag, then the record.
#pragma pack(push, 1)
struct StoredSettings {
    uint32_t magic;
    SettingsRecord record;
};
#pragma pack(pop)
static_assert(sizeof(StoredSettings) == 28);

// True when the file holds exactly these bytes and nothing more.
bool FileHolds(const wchar_t* name, const void* bytes, DWORD size) {
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    static uint8_t found[2 * CompanionTextLength];
    uint8_t more = 0;
    const bool same = size <= sizeof found && ReadExactly(file, found, size) &&
                      std::memcmp(found, bytes, size) == 0 &&
                      !ReadExactly(file, &more, sizeof more);
    CloseHandle(file);
    return same;
}

// The full path of the settings file in force.
void FullSettingsPath(wchar_t (&path)[MAX_PATH]) {
    if (GetFullPathNameW(SettingsFilePath(), MAX_PATH, path, nullptr) == 0) {
        wcscpy(path, SettingsFilePath());
    }
}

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

} // namespace

SettingsFileState settingsFileState;

namespace {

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

void DescribeFailure(const wchar_t* name, DWORD error, wchar_t* text, DWORD size) {
    wchar_t path[MAX_PATH];
    if (GetFullPathNameW(name, MAX_PATH, path, nullptr) == 0) {
        wcscpy(path, name);
    }
    wchar_t reason[256];
    DescribeError(error, reason, std::size(reason));
    swprintf(text, size, L"Quelna could not save its settings to\n%ls\n\n%ls", path, reason);
}

bool StoreFile(const wchar_t* name, const void* bytes, DWORD size, bool keepStored, DWORD& error,
               const wchar_t* aside) {
    const DWORD attributes = GetFileAttributesW(name);
    if (keepStored && attributes != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (FileHolds(name, bytes, size)) {
        return true;
    }
    // A read-only file is one the user froze. Windows refuses to move a file onto it, but not
    // every system does (Wine run by root replaces it), so it is refused here.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        error = ERROR_FILE_READ_ONLY;
        return false;
    }
    const DWORD failure = WriteBesideThenMove(name, bytes, size, aside);
    if (failure != ERROR_SUCCESS) {
        error = failure;
    }
    return failure == ERROR_SUCCESS;
}

bool ChooseSettingsFile(const wchar_t* arguments, wchar_t* reason, DWORD size) {
    SettingsFileState& state = settingsFileState;
    // Split as the system splits a whole command line, whose first word is the program's name.
    static wchar_t commandLine[32768];
    swprintf(commandLine, std::size(commandLine), L"quelna %ls", arguments);
    int count = 0;
    wchar_t** words = CommandLineToArgvW(commandLine, &count);
    if (words == nullptr || count < 2) {
        LocalFree(words);
        state.path[0] = L'\0';
        return true;
    }
    wchar_t path[MAX_PATH];
    const bool refused = RefuseSettingsFile(count - 1, words[1], path, reason, size);
    LocalFree(words);
    if (refused) {
        return false;
    }
    wcscpy(state.path, path);
    return true;
}

NextSettingsFile ChooseNextSettingsFile(const wchar_t* arguments, wchar_t (&next)[MAX_PATH],
                                        wchar_t* reason, DWORD size) {
    wchar_t inUse[MAX_PATH];
    FullSettingsPath(inUse);
    wchar_t kept[MAX_PATH];
    wcscpy(kept, settingsFileState.path);
    const bool chosen = ChooseSettingsFile(arguments, reason, size);
    const bool named = settingsFileState.path[0] != L'\0';
    FullSettingsPath(next);
    // The file in use stays until the settings have been stored in it.
    wcscpy(settingsFileState.path, kept);
    if (!chosen) {
        return NextSettingsFile::Refused;
    }
    return named ? CompareWithFileInUse(inUse, next) : NextSettingsFile::Same;
}

NextSettingsFile ChooseAircraftFile(const wchar_t* name, wchar_t (&next)[MAX_PATH],
                                    FileRefusal& why) {
    why = JudgeName(name, next);
    if (why != FileRefusal::None) {
        return NextSettingsFile::Refused;
    }
    wchar_t inUse[MAX_PATH];
    FullSettingsPath(inUse);
    return CompareWithFileInUse(inUse, next);
}

void DescribeRefusalBriefly(FileRefusal why, wchar_t* text, DWORD size) {
    switch (why) {
    case FileRefusal::None:
        text[0] = L'\0';
        return;
    case FileRefusal::NoName:
        swprintf(text, size, L"it names no file.");
        return;
    case FileRefusal::Quote:
        swprintf(text, size, L"its quotes do not pair.");
        return;
    case FileRefusal::BadCharacter:
        swprintf(text, size, L"a file name cannot hold a control character or any of < > | ? *.");
        return;
    case FileRefusal::TooLong:
        swprintf(text, size, L"the path is longer than %d characters.",
                 static_cast<int>(LongestPath));
        return;
    case FileRefusal::Folder:
        swprintf(text, size, L"it is a folder, not a settings file.");
        return;
    case FileRefusal::NoFolder:
        swprintf(text, size, L"the folder does not exist.");
        return;
    }
}

void ExplainRefusal(const wchar_t* reason, wchar_t* text, DWORD size) {
    // A running Quelna handed a refused name goes on with its own file, not opt.dat.
    swprintf(text, size, L"%.*ls%lsThis run uses %ls.", static_cast<int>(LongestReason), reason,
             HowToStart, SettingsFilePath());
}

void TakeSettingsFile(const wchar_t* path) {
    SettingsFileState& state = settingsFileState;
    wcsncpy(state.path, path, MAX_PATH - 1);
    state.path[MAX_PATH - 1] = L'\0';
    state.read = false;
    state.changed = false;
    // A new aircraft starts from the defaults. The trim button stays, as the controllers known
    // by who they are do: they belong to the desk, not to the aircraft.
    if (GetFileAttributesW(state.path) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            LiveSettings& live = controllerState.live;
            LiveSettings defaults;
            defaults.deviceIndex = live.deviceIndex;
            defaults.buttonIndex = live.buttonIndex;
            live = defaults;
        }
    }
}

const wchar_t* SettingsFilePath() {
    return settingsFileState.path[0] != L'\0' ? settingsFileState.path : SettingsFileName;
}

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
