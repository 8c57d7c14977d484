// Installs and removes Quelna's DCS export in the user's Saved Games\DCS* folders (DCS,
// DCS.openbeta, ...). In each, the script QuelnaExport.lua goes into Scripts\, and
// Scripts\Export.lua gets the one line that runs it, DcsExportLine, unless that line is already
// there. Every other byte of Export.lua is kept; each file is replaced whole, never rewritten in
// place; the first install keeps the file as it was beside it, as Export.lua.before-quelna. A
// folder is done whole or not at all. Removal takes that line and the script away again.
//
// The menu's handler finds both folders and shows the report in a box captioned "Quelna":
//
//   PWSTR savedGames = nullptr; // the known folder lives in libuuid
//   SHGetKnownFolderPath(FOLDERID_SavedGames, 0, nullptr, &savedGames);
//   wchar_t script[MAX_PATH]; // QuelnaExport.lua beside quelna.exe
//   GetModuleFileNameW(nullptr, script, MAX_PATH);
//   wcscpy(wcsrchr(script, L'\\') + 1, DcsExportScriptName);
//   static wchar_t report[DcsReportLength];
//   const bool done = InstallDcsExport(savedGames, script, report, DcsReportLength);
//   CoTaskMemFree(savedGames);
//   MessageBoxW(window, report, L"Quelna", done ? MB_ICONINFORMATION : MB_ICONWARNING);
//
// RemoveDcsExport goes the same way, without the script's path.
#pragma once

#include <cstddef>

constexpr char DcsExportLine[] = "local quelnaLfs = require('lfs'); dofile(quelnaLfs.writedir() .. "
                                 "[[Scripts\\QuelnaExport.lua]])";
constexpr const wchar_t* DcsExportScriptName = L"QuelnaExport.lua";
// Room for the report of every DCS folder the installer takes on.
constexpr size_t DcsReportLength = 4096;

// Installs the script at `script` in every DCS folder of `savedGames` (null when Windows names
// none). `report` says, folder by folder, what was done or why not. True when every folder has
// the export now; false when one could not be done, or there was no DCS folder or no script.
bool InstallDcsExport(const wchar_t* savedGames, const wchar_t* script, wchar_t* report,
                      size_t size);
// Takes the export out of every DCS folder of `savedGames` again, with a report of the same
// kind. True when no folder has it any more; false when one could not be done, or there was no
// DCS folder.
bool RemoveDcsExport(const wchar_t* savedGames, wchar_t* report, size_t size);
