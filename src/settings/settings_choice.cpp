#include "settings/settings_file.h"

#include "platform/file_services.h"
#include "settings/store_file.h"
#include "state/controller_state.h"

#include <shellapi.h>
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <iterator>

namespace {

// A reason names at most one path; a longer one, handed over by another start, is cut.
constexpr size_t LongestReason = MAX_PATH + 256;

constexpr const wchar_t* HowToStart =
    L"\n\nStart Quelna without an argument to keep its settings in opt.dat in the working "
    L"directory, or with the settings file of one aircraft, for example:\n"
    L"quelna.exe \"C:\\Sims\\Quelna\\AH-64.dat\"\n\n";

// Why one name cannot be the settings file; None, with its full path in `path`, when it can.
FileRefusal JudgeName(const wchar_t* name, wchar_t (&path)[MAX_PATH]) {
    const FileRefusal text = JudgeNameText(name);
    if (text != FileRefusal::None) {
        return text;
    }
    const DWORD length = GetFullPathNameW(name, MAX_PATH, path, nullptr);
    const FileRefusal form = JudgeFullPath(path, length < MAX_PATH ? length : 0);
    if (form != FileRefusal::None) {
        return form;
    }
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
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
                 static_cast<int>(LongestSettingsPath), argument);
        break;
    case FileRefusal::TooLong:
        swprintf(problem, size, L"The settings file's path is longer than %d characters.",
                 static_cast<int>(LongestSettingsPath));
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

// The full path of the settings file in force.
void FullSettingsPath(wchar_t (&path)[MAX_PATH]) {
    FullPathOf(SettingsFilePath(), path);
}

} // namespace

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
                 static_cast<int>(LongestSettingsPath));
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
