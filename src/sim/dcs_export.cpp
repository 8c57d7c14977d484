#include "sim/dcs_export.h"

#include "platform/file_services.h"
#include "sim/dcs_export_lines.h"
#include "sim/dcs_folders.h"

#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <iterator>

namespace {

// The files as the report names them, within a DCS folder.
constexpr const wchar_t* ScriptsShown = L"Scripts";
constexpr const wchar_t* ExportShown = L"Scripts\\Export.lua";
constexpr const wchar_t* ScriptShown = L"Scripts\\QuelnaExport.lua";
constexpr const wchar_t* KeptShown = L"Scripts\\Export.lua.before-quelna";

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

DcsExportLook LookAtDcsExport(const wchar_t* savedGames, const wchar_t* script,
                              wchar_t (&folder)[MAX_PATH]) {
    FindDcsFolders(savedGames, folders);
    const bool shipped = script != nullptr && ReadWhole(script, files.script) == ERROR_SUCCESS;
    folder[0] = L'\0';
    DcsExportLook look = DcsExportLook::NoDcsFolder;
    for (size_t i = 0; i < folders.count; ++i) {
        DcsFolder paths;
        if (!folders.names[i].madeByDcs ||
            !MakeFolderPaths(savedGames, folders.names[i].text, paths)) {
            continue;
        }
        const DWORD error = ReadWhole(paths.exportFile, files.exportText);
        // The pilot is told what is there: no file at all is not a file that lost its line.
        if (IsMissing(error)) {
            if (look == DcsExportLook::NoDcsFolder) {
                look = DcsExportLook::NoExportFile;
                wcscpy(folder, folders.names[i].text);
            }
            continue;
        }
        if (look != DcsExportLook::Installed) {
            look = DcsExportLook::Missing;
            folder[0] = L'\0';
        }
        if (error != ERROR_SUCCESS || !HoldsExportLine(files.exportText)) {
            continue;
        }
        if (ReadWhole(paths.script, files.earlierScript) != ERROR_SUCCESS ||
            (shipped && !SameBytes(files.earlierScript, files.script))) {
            return DcsExportLook::OutOfDate;
        }
        look = DcsExportLook::Installed;
    }
    return look;
}

void DescribeDcsExportLook(DcsExportLook look, const wchar_t* folder,
                           wchar_t (&text)[DcsLookTextLength]) {
    text[0] = L'\0';
    switch (look) {
    case DcsExportLook::Installed:
        return;
    case DcsExportLook::Missing:
        Append(text, std::size(text),
               L"DCS: Quelna's line is missing from Export.lua. Options > Simulator > Install the "
               L"DCS export puts it back.");
        return;
    case DcsExportLook::OutOfDate:
        Append(text, std::size(text),
               L"DCS: the QuelnaExport.lua in Saved Games differs from the one beside quelna.exe. "
               L"Install the DCS export again: Options > Simulator.");
        return;
    case DcsExportLook::NoExportFile:
        // A DCS folder's name is short ("DCS.openbeta"): a longer one is cut, not what follows.
        Append(text, std::size(text),
               L"DCS: there is no Export.lua in Saved Games\\%.64ls\\Scripts. Options > Simulator "
               L"> Install the DCS export makes it; then restart the mission.",
               folder);
        return;
    case DcsExportLook::NoDcsFolder:
        Append(text, std::size(text),
               L"DCS: Saved Games holds no DCS folder. Start DCS World once, then Options > "
               L"Simulator > Install the DCS export.");
        return;
    }
}
