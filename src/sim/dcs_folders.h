// The DCS folders of Saved Games that the export's installer takes on, and the paths of the
// files it works on in each.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr size_t MostFolders = 16;

// The paths of one DCS folder's files.
struct DcsFolder {
    const wchar_t* name; // DCS, DCS.openbeta, ...
    wchar_t scripts[MAX_PATH];
    wchar_t exportFile[MAX_PATH];
    wchar_t script[MAX_PATH];
    wchar_t kept[MAX_PATH];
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

// False when a path would be too long.
bool MakeFolderPaths(const wchar_t* savedGames, const wchar_t* name, DcsFolder& folder);
// The DCS* folders of Saved Games, in the order of their names.
void FindDcsFolders(const wchar_t* savedGames, Folders& folders);
size_t CountMadeByDcs(const Folders& folders);
