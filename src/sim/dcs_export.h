// Installs and removes Quelna's DCS export in the user's Saved Games\DCS* folders (DCS,
// DCS.openbeta, ...) that DCS made: those that hold a Config or a Logs folder; the others (a
// user's "DCS backups") are left alone, and the report names them. In each, the script
// QuelnaExport.lua goes into Scripts\, and Scripts\Export.lua gets the one line that runs it,
// DcsExportLine, unless that line is already there. Every other byte of Export.lua is kept; each
// file is replaced whole, never rewritten in place; the first install keeps the file as it was
// beside it, as Export.lua.before-quelna. A folder is done whole or not at all. Removal takes that
// line and the script away again.
//
// The menu's handler finds both folders and shows the report in a box captioned "Quelna":
//
//   static DcsExportPaths paths;
//   FindDcsExportPaths(paths);
//   static wchar_t report[DcsReportLength];
//   const bool done = InstallDcsExport(SavedGamesOf(paths), ScriptOf(paths), report,
//                                      DcsReportLength);
//   MessageBoxW(window, report, L"Quelna", done ? MB_ICONINFORMATION : MB_ICONWARNING);
//
// RemoveDcsExport goes the same way, without the script's path.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

constexpr char DcsExportLine[] = "local quelnaLfs = require('lfs'); dofile(quelnaLfs.writedir() .. "
                                 "[[Scripts\\QuelnaExport.lua]])";
constexpr const wchar_t* DcsExportScriptName = L"QuelnaExport.lua";
// Room for the report of every DCS folder the installer takes on.
constexpr size_t DcsReportLength = 4096;

// Where the installer works: the user's Saved Games folder, and the script beside quelna.exe.
struct DcsExportPaths {
    wchar_t savedGames[MAX_PATH]; // empty when Windows names none, or one too long to use
    wchar_t script[MAX_PATH];     // empty when the program's own path is too long
};

// What a look at the DCS folders found of the export, without writing anything.
enum class DcsExportLook : uint8_t {
    Installed,    // an Export.lua runs the script, and the script is the one beside quelna.exe
    Missing,      // no Export.lua runs it
    OutOfDate,    // an Export.lua runs it, but the script beside it differs or is gone
    NoExportFile, // no DCS folder's Scripts holds an Export.lua at all
    NoDcsFolder,  // Saved Games holds no folder that DCS made
};

void FindDcsExportPaths(DcsExportPaths& paths);
// The paths as the installer takes them: null for an empty one.
const wchar_t* SavedGamesOf(const DcsExportPaths& paths);
const wchar_t* ScriptOf(const DcsExportPaths& paths);

// Installs the script at `script` in every DCS folder of `savedGames` (null when Windows names
// none). `report` says, folder by folder, what was done or why not. True when every folder has
// the export now; false when one could not be done, or there was no DCS folder or no script.
bool InstallDcsExport(const wchar_t* savedGames, const wchar_t* script, wchar_t* report,
                      size_t size);
// Takes the export out of every DCS folder of `savedGames` again, with a report of the same
// kind. True when no folder has it any more; false when one could not be done, or there was no
// DCS folder.
bool RemoveDcsExport(const wchar_t* savedGames, wchar_t* report, size_t size);
// Reads the Export.lua of every DCS folder the installer would take on and, where it holds the
// line, the script beside it: out of date when that one is gone or differs from `script` (null
// or unreadable: not compared). Missing when no folder's Export.lua holds the line; NoExportFile
// when none has an Export.lua, and `folder` then names the first, such as "DCS".
DcsExportLook LookAtDcsExport(const wchar_t* savedGames, const wchar_t* script,
                              wchar_t (&folder)[MAX_PATH]);
// What the look found and what to do about it, in a balloon's words; empty for Installed.
constexpr size_t DcsLookTextLength = 256;
void DescribeDcsExportLook(DcsExportLook look, const wchar_t* folder,
                           wchar_t (&text)[DcsLookTextLength]);
