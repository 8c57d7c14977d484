#include "sim/dcs_export.h"

#include "platform/file_services.h"

#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <iterator>

namespace {

constexpr const wchar_t* ExportName = L"Export.lua";
constexpr const wchar_t* KeptName = L"Export.lua.before-quelna";
// The files as the report names them, within a DCS folder.
constexpr const wchar_t* ScriptsShown = L"Scripts";
constexpr const wchar_t* ExportShown = L"Scripts\\Export.lua";
constexpr const wchar_t* ScriptShown = L"Scripts\\QuelnaExport.lua";
constexpr const wchar_t* KeptShown = L"Scripts\\Export.lua.before-quelna";
// Written beside a file, then moved onto it.
// Far larger than any Export.lua or the script; a larger file is not ours to rewrite.
constexpr DWORD LargestFile = 256 * 1024;
constexpr size_t ExportLineLength = sizeof DcsExportLine - 1;
constexpr size_t MostFolders = 16;
constexpr const char Bom[] = "\xEF\xBB\xBF";
constexpr size_t BomLength = sizeof Bom - 1;

// A file's bytes, with room for the line and its line endings.
struct FileBytes {
    DWORD length;
    char bytes[LargestFile + ExportLineLength + 4];
};

// The paths of one DCS folder's files.
struct DcsFolder {
    const wchar_t* name; // DCS, DCS.openbeta, ...
    wchar_t scripts[MAX_PATH];
    wchar_t exportFile[MAX_PATH];
    wchar_t script[MAX_PATH];
    wchar_t kept[MAX_PATH];
};

// The outcomes of a folder that has what was asked come first.
enum class Outcome {
    Installed,
    InstalledAndKept,
    Renewed,
    AlreadyInstalled,
    Removed,
    NotInstalled,
    ReadOnly,
    TooLarge,
    NotText,
    Failed,
};

struct Result {
    Outcome outcome;
    const wchar_t* file; // the file that stopped the work, as the report names it
    DWORD error;         // why, for Failed
};

struct FolderName {
    wchar_t text[MAX_PATH];
    bool madeByDcs; // it holds a Config or a Logs folder
};

struct Folders {
    size_t count;
    bool tooMany;
    FolderName names[MostFolders];
};

void Append(wchar_t* report, size_t size, const wchar_t* format, ...) {
    const size_t used = wcslen(report);
    if (used + 1 >= size) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    vswprintf(report + used, size - used, format, arguments);
    va_end(arguments);
    // A text cut short at the end of the room may be left without its end.
    report[size - 1] = L'\0';
}

bool Exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsReadOnly(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The whole file into `bytes`. ERROR_SUCCESS, ERROR_FILE_TOO_LARGE past LargestFile, or the
// error that stopped the read (ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND: there is none).
DWORD ReadWhole(const wchar_t* path, FileBytes& bytes) {
    bytes.length = 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return LastErrorOr(ERROR_OPEN_FAILED);
    }
    LARGE_INTEGER size{};
    DWORD error = ERROR_SUCCESS;
    if (!GetFileSizeEx(file, &size)) {
        error = LastErrorOr(ERROR_READ_FAULT);
    } else if (size.QuadPart > LargestFile) {
        error = ERROR_FILE_TOO_LARGE;
    } else {
        const DWORD wanted = static_cast<DWORD>(size.QuadPart);
        if (!ReadFile(file, bytes.bytes, wanted, &bytes.length, nullptr) ||
            bytes.length != wanted) {
            error = LastErrorOr(ERROR_READ_FAULT);
        }
    }
    CloseHandle(file);
    return error;
}

bool SameBytes(const FileBytes& a, const FileBytes& b) {
    return a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
}

bool Holds(const FileBytes& text, char c) {
    return std::memchr(text.bytes, c, text.length) != nullptr;
}

// Where the line that starts at `from` ends: at its '\n', or at the end of the text.
DWORD LineEnd(const FileBytes& text, DWORD from) {
    const void* newline = std::memchr(text.bytes + from, '\n', text.length - from);
    return newline != nullptr ? static_cast<DWORD>(static_cast<const char*>(newline) - text.bytes)
                              : text.length;
}

void Add(FileBytes& to, const char* bytes, size_t length) {
    std::memcpy(to.bytes + to.length, bytes, length);
    to.length += static_cast<DWORD>(length);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// True when text[from, to) is the line that runs the script, blanks around it aside.
bool IsExportLine(const FileBytes& text, DWORD from, DWORD to) {
    while (from < to && IsBlank(text.bytes[from])) {
        ++from;
    }
    while (to > from && IsBlank(text.bytes[to - 1])) {
        --to;
    }
    return to - from == ExportLineLength &&
           std::memcmp(text.bytes + from, DcsExportLine, ExportLineLength) == 0;
}

DWORD TextStart(const FileBytes& text) {
    return text.length >= BomLength && std::memcmp(text.bytes, Bom, BomLength) == 0 ? BomLength : 0;
}

bool HoldsExportLine(const FileBytes& text) {
    for (DWORD start = TextStart(text); start < text.length;) {
        const DWORD end = LineEnd(text, start);
        if (IsExportLine(text, start, end)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The text with the line added at its end, in the file's own line ending (CRLF when it has
// none yet). A file without a closing line break stays without one, so that taking the line
// away gives back every byte.
void AddExportLine(const FileBytes& text, FileBytes& edited) {
    bool crlf = !Holds(text, '\n');
    for (DWORD i = 1; i < text.length && !crlf; ++i) {
        crlf = text.bytes[i - 1] == '\r' && text.bytes[i] == '\n';
    }
    const char* ending = crlf ? "\r\n" : "\n";
    edited.length = 0;
    Add(edited, text.bytes, text.length);
    const bool closed = text.length == 0 || text.bytes[text.length - 1] == '\n';
    if (!closed) {
        Add(edited, ending, std::strlen(ending));
    }
    Add(edited, DcsExportLine, ExportLineLength);
    if (closed) {
        Add(edited, ending, std::strlen(ending));
    }
}

// The text without the line, wherever it stands: each with its line ending, or, as the last
// line without one, with the ending before it.
void TakeExportLine(const FileBytes& text, FileBytes& edited) {
    const DWORD textStart = TextStart(text);
    edited.length = 0;
    Add(edited, text.bytes, textStart);
    for (DWORD start = textStart; start < text.length;) {
        const DWORD newline = LineEnd(text, start);
        const DWORD end = std::min(newline + 1, text.length);
        if (!IsExportLine(text, start, newline)) {
            Add(edited, text.bytes + start, end - start);
        } else if (newline == text.length) {
            for (const char ending : {'\n', '\r'}) {
                if (edited.length > textStart && edited.bytes[edited.length - 1] == ending) {
                    --edited.length;
                }
            }
        }
        start = end;
    }
}

bool MakePath(wchar_t (&path)[MAX_PATH], const wchar_t* folder, const wchar_t* name) {
    const int length = swprintf(path, MAX_PATH, L"%ls\\%ls", folder, name);
    return length > 0 && length < MAX_PATH;
}

bool MakeFolderPaths(const wchar_t* savedGames, const wchar_t* name, DcsFolder& folder) {
    folder.name = name;
    wchar_t base[MAX_PATH];
    return MakePath(base, savedGames, name) && MakePath(folder.scripts, base, L"Scripts") &&
           MakePath(folder.exportFile, folder.scripts, ExportName) &&
           MakePath(folder.script, folder.scripts, DcsExportScriptName) &&
           MakePath(folder.kept, folder.scripts, KeptName);
}

bool IsFolder(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// DCS makes both in its folder at its first start; a folder a user named DCS-something holds
// neither, and is none of the installer's business.
bool IsMadeByDcs(const wchar_t* savedGames, const wchar_t* name) {
    wchar_t base[MAX_PATH];
    wchar_t inside[MAX_PATH];
    if (!MakePath(base, savedGames, name)) {
        return false;
    }
    for (const wchar_t* marker : {L"Config", L"Logs"}) {
        if (MakePath(inside, base, marker) && IsFolder(inside)) {
            return true;
        }
    }
    return false;
}

// The DCS* folders of Saved Games, in the order of their names.
void FindDcsFolders(const wchar_t* savedGames, Folders& folders) {
    folders.count = 0;
    folders.tooMany = false;
    wchar_t pattern[MAX_PATH];
    if (savedGames == nullptr || !MakePath(pattern, savedGames, L"DCS*")) {
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &found,
                                     FindExSearchLimitToDirectories, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            continue;
        }
        if (folders.count == MostFolders) {
            folders.tooMany = true;
            break;
        }
        // In the order of their names, which the system does not promise.
        size_t at = folders.count++;
        for (; at > 0 && _wcsicmp(folders.names[at - 1].text, found.cFileName) > 0; --at) {
            folders.names[at] = folders.names[at - 1];
        }
        wcscpy(folders.names[at].text, found.cFileName);
        folders.names[at].madeByDcs = IsMadeByDcs(savedGames, found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

size_t CountMadeByDcs(const Folders& folders) {
    return static_cast<size_t>(
        std::count_if(folders.names, folders.names + folders.count,
                      [](const FolderName& name) { return name.madeByDcs; }));
}

Result Refused(Outcome outcome, const wchar_t* file, DWORD error = ERROR_SUCCESS) {
    return {outcome, file, error};
}

// The files of the folder at work.
struct FolderFiles {
    FileBytes script;        // the script to install, from beside quelna.exe
    FileBytes exportText;    // Export.lua as it is, empty when there is none
    FileBytes earlierScript; // the script already in Scripts\, if any
    FileBytes edited;        // Export.lua as it is to be
};

FolderFiles files;
Folders folders;

// Export.lua as it is, into files.exportText; false when it cannot be read.
bool ReadExportFile(const DcsFolder& folder, Result& refusal) {
    const DWORD error = ReadWhole(folder.exportFile, files.exportText);
    if (error == ERROR_FILE_TOO_LARGE) {
        refusal = Refused(Outcome::TooLarge, ExportShown);
    } else if (error != ERROR_SUCCESS && !IsMissing(error)) {
        refusal = Refused(Outcome::Failed, ExportShown, error);
    } else {
        return true;
    }
    return false;
}

// What an install has changed so far in a folder, undone when a later step fails.
struct InstallSteps {
    bool madeScripts;
    bool hadScript;
    bool wroteScript;
    bool keptCopy;
};

void UndoInstall(const DcsFolder& folder, const InstallSteps& steps) {
    if (steps.keptCopy) {
        DeleteFileW(folder.kept);
    }
    if (steps.wroteScript && steps.hadScript) {
        WriteBesideThenMove(folder.script, files.earlierScript.bytes, files.earlierScript.length);
    } else if (steps.wroteScript) {
        DeleteFileW(folder.script);
    }
    if (steps.madeScripts) {
        RemoveDirectoryW(folder.scripts);
    }
}

Result InstallIn(const DcsFolder& folder) {
    // Everything is checked before anything is written.
    Result refusal{};
    if (!ReadExportFile(folder, refusal)) {
        return refusal;
    }
    const DWORD scriptError = ReadWhole(folder.script, files.earlierScript);
    if (scriptError != ERROR_SUCCESS && !IsMissing(scriptError)) {
        return Refused(Outcome::Failed, ScriptShown, scriptError);
    }
    InstallSteps steps{};
    steps.hadScript = scriptError == ERROR_SUCCESS;
    const bool hasLine = HoldsExportLine(files.exportText);
    const bool sameScript = steps.hadScript && SameBytes(files.earlierScript, files.script);
    if (hasLine && sameScript) {
        return {Outcome::AlreadyInstalled, nullptr, ERROR_SUCCESS};
    }
    if (!hasLine && IsReadOnly(folder.exportFile)) {
        return Refused(Outcome::ReadOnly, ExportShown);
    }
    // UTF-16 or no text at all: DCS's Lua cannot run it, and a line added would not read.
    if (!hasLine && Holds(files.exportText, '\0')) {
        return Refused(Outcome::NotText, ExportShown);
    }
    if (!sameScript && IsReadOnly(folder.script)) {
        return Refused(Outcome::ReadOnly, ScriptShown);
    }
    steps.madeScripts = CreateDirectoryW(folder.scripts, nullptr);
    if (!steps.madeScripts && GetLastError() != ERROR_ALREADY_EXISTS) {
        return Refused(Outcome::Failed, ScriptsShown, LastErrorOr(ERROR_CANNOT_MAKE));
    }
    if (!sameScript) {
        const DWORD error =
            WriteBesideThenMove(folder.script, files.script.bytes, files.script.length);
        if (error != ERROR_SUCCESS) {
            UndoInstall(folder, steps);
            return Refused(Outcome::Failed, ScriptShown, error);
        }
        steps.wroteScript = true;
    }
    if (hasLine) {
        return {Outcome::Renewed, nullptr, ERROR_SUCCESS};
    }
    // Only the first install keeps a copy: a later one would keep Quelna's own work.
    if (Exists(folder.exportFile) && !Exists(folder.kept)) {
        if (!CopyFileW(folder.exportFile, folder.kept, TRUE)) {
            const DWORD error = LastErrorOr(ERROR_CANNOT_COPY);
            UndoInstall(folder, steps);
            return Refused(Outcome::Failed, KeptShown, error);
        }
        steps.keptCopy = true;
    }
    AddExportLine(files.exportText, files.edited);
    const DWORD error =
        WriteBesideThenMove(folder.exportFile, files.edited.bytes, files.edited.length);
    if (error != ERROR_SUCCESS) {
        UndoInstall(folder, steps);
        return Refused(Outcome::Failed, ExportShown, error);
    }
    return {steps.keptCopy ? Outcome::InstalledAndKept : Outcome::Installed, nullptr,
            ERROR_SUCCESS};
}

Result RemoveFrom(const DcsFolder& folder) {
    Result refusal{};
    if (!ReadExportFile(folder, refusal)) {
        return refusal;
    }
    const bool hasLine = HoldsExportLine(files.exportText);
    const bool hasScript = Exists(folder.script);
    if (!hasLine && !hasScript) {
        return {Outcome::NotInstalled, nullptr, ERROR_SUCCESS};
    }
    if (hasLine && IsReadOnly(folder.exportFile)) {
        return Refused(Outcome::ReadOnly, ExportShown);
    }
    if (hasScript && IsReadOnly(folder.script)) {
        return Refused(Outcome::ReadOnly, ScriptShown);
    }
    // The line goes first: DCS must never run a line whose script is gone.
    if (hasLine) {
        TakeExportLine(files.exportText, files.edited);
        const DWORD error =
            WriteBesideThenMove(folder.exportFile, files.edited.bytes, files.edited.length);
        if (error != ERROR_SUCCESS) {
            return Refused(Outcome::Failed, ExportShown, error);
        }
    }
    if (hasScript && !DeleteFileW(folder.script)) {
        const DWORD error = LastErrorOr(ERROR_ACCESS_DENIED);
        if (hasLine) {
            WriteBesideThenMove(folder.exportFile, files.exportText.bytes, files.exportText.length);
        }
        return Refused(Outcome::Failed, ScriptShown, error);
    }
    return {Outcome::Removed, nullptr, ERROR_SUCCESS};
}

// Each outcome's text in the report, in the order of Outcome; the first %ls is the file that
// stopped the work, the second the system's reason.
constexpr const wchar_t* OutcomeTexts[] = {
    L"installed: Scripts\\Export.lua runs Scripts\\QuelnaExport.lua.",
    L"installed: Scripts\\Export.lua now also runs Scripts\\QuelnaExport.lua; the file as it "
    L"was is kept as Export.lua.before-quelna.",
    L"Scripts\\QuelnaExport.lua is renewed; Export.lua already runs it.",
    L"already installed; nothing changed.",
    L"removed: Scripts\\QuelnaExport.lua and its line in Export.lua are gone.",
    L"not installed; nothing changed.",
    L"nothing changed: %ls is read-only.",
    L"nothing changed: %ls is larger than 256 KiB.",
    L"nothing changed: %ls is not a text file that DCS can run.",
    L"nothing changed: %ls: %ls",
};
static_assert(std::size(OutcomeTexts) == static_cast<size_t>(Outcome::Failed) + 1);

// One folder's line of the report.
void Report(const DcsFolder& folder, const Result& result, wchar_t* report, size_t size) {
    wchar_t reason[256] = L"";
    if (result.outcome == Outcome::Failed) {
        DescribeError(result.error, reason, std::size(reason));
    }
    Append(report, size, L"\n%ls: ", folder.name);
    Append(report, size, OutcomeTexts[static_cast<size_t>(result.outcome)],
           result.file != nullptr ? result.file : L"", reason);
}

bool Done(Outcome outcome) {
    return outcome <= Outcome::NotInstalled;
}

// The folders that DCS did not make, each on a line of its own.
void ReportOthers(wchar_t* report, size_t size) {
    for (size_t i = 0; i < folders.count; ++i) {
        if (!folders.names[i].madeByDcs) {
            Append(report, size, L"\n%ls: not a DCS folder; nothing changed.",
                   folders.names[i].text);
        }
    }
}

// Runs `work` in every DCS folder, each line of the report after `heading`.
bool EachDcsFolder(const wchar_t* savedGames, const wchar_t* heading, const wchar_t* noFolder,
                   wchar_t* report, size_t size, Result (*work)(const DcsFolder&)) {
    FindDcsFolders(savedGames, folders);
    const wchar_t* where = savedGames != nullptr ? savedGames : L"(no Saved Games folder)";
    if (CountMadeByDcs(folders) == 0) {
        Append(report, size, noFolder, where);
        if (folders.count > 0) {
            Append(report, size, L"\n");
            ReportOthers(report, size);
        }
        return false;
    }
    Append(report, size, heading, where);
    bool done = true;
    for (size_t i = 0; i < folders.count; ++i) {
        if (!folders.names[i].madeByDcs) {
            continue;
        }
        DcsFolder folder;
        Result result{Outcome::Failed, ScriptsShown, ERROR_FILENAME_EXCED_RANGE};
        if (MakeFolderPaths(savedGames, folders.names[i].text, folder)) {
            result = work(folder);
        } else {
            folder.name = folders.names[i].text;
        }
        Report(folder, result, report, size);
        done = done && Done(result.outcome);
    }
    ReportOthers(report, size);
    if (folders.tooMany) {
        Append(report, size, L"\n\nOnly the first %u DCS folders were taken on.",
               static_cast<unsigned>(MostFolders));
        done = false;
    }
    return done;
}

// A copy of `from` into `path`; empty when there is none or it does not fit.
void CopyPath(wchar_t (&path)[MAX_PATH], const wchar_t* from) {
    path[0] = L'\0';
    if (from != nullptr && wcslen(from) < MAX_PATH) {
        wcscpy(path, from);
    }
}

} // namespace

bool InstallDcsExport(const wchar_t* savedGames, const wchar_t* script, wchar_t* report,
                      size_t size) {
    report[0] = L'\0';
    const DWORD error = script != nullptr ? ReadWhole(script, files.script) : ERROR_FILE_NOT_FOUND;
    if (IsMissing(error)) {
        Append(report, size,
               L"Quelna's DCS export was not installed: %ls is missing. Unpack %ls from Quelna's "
               L"zip into the folder of quelna.exe.",
               script != nullptr ? script : DcsExportScriptName, DcsExportScriptName);
        return false;
    }
    if (error != ERROR_SUCCESS) {
        wchar_t reason[256];
        DescribeError(error, reason, std::size(reason));
        Append(report, size, L"Quelna's DCS export was not installed: %ls cannot be read: %ls",
               script, reason);
        return false;
    }
    return EachDcsFolder(savedGames, L"Installing Quelna's DCS export in %ls:\n",
                         L"No DCS folder was found in %ls. Start DCS World once, so that it "
                         L"makes its folder there, then install the export again.",
                         report, size, InstallIn);
}

bool RemoveDcsExport(const wchar_t* savedGames, wchar_t* report, size_t size) {
    report[0] = L'\0';
    return EachDcsFolder(savedGames, L"Removing Quelna's DCS export from %ls:\n",
                         L"No DCS folder was found in %ls: there is no DCS export to remove.",
                         report, size, RemoveFrom);
}

void FindDcsExportPaths(DcsExportPaths& paths) {
    PWSTR savedGames = nullptr; // the known folder lives in libuuid
    CopyPath(paths.savedGames,
             SUCCEEDED(SHGetKnownFolderPath(FOLDERID_SavedGames, 0, nullptr, &savedGames))
                 ? savedGames
                 : nullptr);
    CoTaskMemFree(savedGames);
    paths.script[0] = L'\0';
    const DWORD length = GetModuleFileNameW(nullptr, paths.script, MAX_PATH);
    wchar_t* name = wcsrchr(paths.script, L'\\');
    if (length == 0 || length >= MAX_PATH || name == nullptr ||
        static_cast<size_t>(name + 1 - paths.script) + wcslen(DcsExportScriptName) >= MAX_PATH) {
        paths.script[0] = L'\0';
    } else {
        wcscpy(name + 1, DcsExportScriptName);
    }
}

const wchar_t* SavedGamesOf(const DcsExportPaths& paths) {
    return paths.savedGames[0] != L'\0' ? paths.savedGames : nullptr;
}

const wchar_t* ScriptOf(const DcsExportPaths& paths) {
    return paths.script[0] != L'\0' ? paths.script : nullptr;
}

DcsExportLook LookAtDcsExport(const wchar_t* savedGames, const wchar_t* script) {
    FindDcsFolders(savedGames, folders);
    const bool shipped = script != nullptr && ReadWhole(script, files.script) == ERROR_SUCCESS;
    DcsExportLook look = DcsExportLook::Missing;
    for (size_t i = 0; i < folders.count; ++i) {
        DcsFolder folder;
        if (!folders.names[i].madeByDcs ||
            !MakeFolderPaths(savedGames, folders.names[i].text, folder) ||
            ReadWhole(folder.exportFile, files.exportText) != ERROR_SUCCESS ||
            !HoldsExportLine(files.exportText)) {
            continue;
        }
        if (ReadWhole(folder.script, files.earlierScript) != ERROR_SUCCESS ||
            (shipped && !SameBytes(files.earlierScript, files.script))) {
            return DcsExportLook::OutOfDate;
        }
        look = DcsExportLook::Installed;
    }
    return look;
}
