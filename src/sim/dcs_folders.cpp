/*
 * Reads the DCS* directories of Saved Games into a fixed table sorted by name, marks those that
 * DCS made, and builds the paths of the files to work on in each. It also works out the two
 * starting paths, Saved Games and the script beside the running program. An unusable starting path
 * is stored as an empty string, which the accessors turn into null; the folder search takes a null
 * as no folders.
 */
#include "sim/dcs_folders.h"

#include "sim/dcs_export.h"

#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cwchar>

namespace {

constexpr const wchar_t* ExportName = L"Export.lua";
constexpr const wchar_t* KeptName = L"Export.lua.before-quelna";

// A result that does not fit gives a negative length from swprintf, so a cut path is never
// reported as good; the longest accepted has 259 characters.
bool MakePath(wchar_t (&path)[MAX_PATH], const wchar_t* folder, const wchar_t* name) {
    const int length = swprintf(path, MAX_PATH, L"%ls\\%ls", folder, name);
    return length > 0 && length < MAX_PATH;
}

bool IsFolder(const wchar_t* path) {
    // The invalid value has every bit set, so without the first test a missing path would pass as
    // a directory.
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

// A copy of `from` into `path`; empty when there is none or it does not fit.
void CopyPath(wchar_t (&path)[MAX_PATH], const wchar_t* from) {
    path[0] = L'\0';
    if (from != nullptr && wcslen(from) < MAX_PATH) {
        wcscpy(path, from);
    }
}

} // namespace

bool MakeFolderPaths(const wchar_t* savedGames, const wchar_t* name, DcsFolder& folder) {
    // Only the pointer is kept: the text behind `name` must outlive `folder`.
    folder.name = name;
    wchar_t base[MAX_PATH];
    return MakePath(base, savedGames, name) && MakePath(folder.scripts, base, L"Scripts") &&
           MakePath(folder.exportFile, folder.scripts, ExportName) &&
           MakePath(folder.script, folder.scripts, DcsExportScriptName) &&
           MakePath(folder.kept, folder.scripts, KeptName);
}

void FindDcsFolders(const wchar_t* savedGames, Folders& folders) {
    folders.count = 0;
    folders.tooMany = false;
    wchar_t pattern[MAX_PATH];
    if (savedGames == nullptr || !MakePath(pattern, savedGames, L"DCS*")) {
        return;
    }
    WIN32_FIND_DATAW found;
    // The limit to directories is only a hint to the system, so plain files can still turn up and
    // are passed over in the loop.
    HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &found,
                                     FindExSearchLimitToDirectories, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            continue;
        }
        // Directories that DCS did not make take up places too, and the sixteen kept are the first
        // found, not the first by name.
        if (folders.count == MostFolders) {
            folders.tooMany = true;
            break;
        }
        // In the order of their names, which the system does not promise.
        size_t at = folders.count++;
        // Larger names move up one place, ignoring case: with DCS and DCS.openbeta held,
        // DCS.backup moves DCS.openbeta to index 2 and goes in at 1.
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

void FindDcsExportPaths(DcsExportPaths& paths) {
    PWSTR savedGames = nullptr; // the known folder lives in libuuid
    CopyPath(paths.savedGames,
             SUCCEEDED(SHGetKnownFolderPath(FOLDERID_SavedGames, 0, nullptr, &savedGames))
                 ? savedGames
                 : nullptr);
    // The buffer must be freed even when the call failed; null is allowed here.
    CoTaskMemFree(savedGames);
    paths.script[0] = L'\0';
    const DWORD length = GetModuleFileNameW(nullptr, paths.script, MAX_PATH);
    wchar_t* name = wcsrchr(paths.script, L'\\');
    // A cut module path comes back with length MAX_PATH. The sum counts the directory with its
    // backslash plus the 16 characters of the script's name: 243 + 16 = 259 still leaves room for
    // the terminator, 244 does not.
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
