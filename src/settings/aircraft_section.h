// The [Aircraft] section of opt.ini in Quelna's working folder: which settings file goes with
// which aircraft. It is read from there whatever settings file is in use, afresh each time it is
// needed, so that a line written by hand counts at the next change of aircraft.
#pragma once

#include "settings/companion_file.h"
#include "sim/aircraft_files.h"
#include "state/notice_state.h"

#include <windows.h>

constexpr const wchar_t* AircraftSectionName = L"Aircraft";
// The file that holds the section, in the working folder; its names are taken against it.
constexpr const wchar_t* AircraftListFile = DeskFile;

// The settings file of the first line that matches the name: its name as the line gives it in
// `written`, and the line as opt.ini holds it in `line`; false when no line matches.
bool FindAircraftFile(const wchar_t* name, wchar_t (&written)[MAX_PATH],
                      wchar_t (&line)[AircraftLineLength]);
// "UH-1H: uh1h.dat": the aircraft and, by its name alone, its settings file.
void DescribeAircraftFile(const wchar_t* aircraft, const wchar_t* file, wchar_t* text, size_t size);
// The notice of a line whose file cannot be used, for that reason, while the file `kept` stays.
// The balloon's: "opt.ini, [Aircraft] EC35=C:\x\ec35.dat: the folder does not exist. Quelna
// keeps uh1h.dat.", a long line cut to leave the reason room. The tooltip's, beside the line of
// the aircraft and the file kept: "opt.ini, [Aircraft] EC35: the folder does not exist."
void DescribeRefusedLine(const wchar_t* line, const wchar_t* reason, const wchar_t* kept,
                         wchar_t (&balloon)[NoticeTextLength],
                         wchar_t (&problem)[NoticeTextLength]);
// Makes the settings file in use the one for aircraft of that name: its line goes first in the
// section, in place of any with the same pattern, and the rest of opt.ini stays as it is (one
// that cannot be read is kept aside, as StoreCompanionText does). False when opt.ini could not be
// stored; `error` then says why.
bool AddAircraftLine(const wchar_t* name, DWORD& error);
