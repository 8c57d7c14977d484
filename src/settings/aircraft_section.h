// The [Aircraft] section of opt.ini in Quelna's working folder: which settings file goes with
// which aircraft. It is read from there whatever settings file is in use, afresh each time it is
// needed, so that a line written by hand counts at the next change of aircraft.
#pragma once

#include "settings/companion_file.h"

#include <windows.h>

constexpr const wchar_t* AircraftSectionName = L"Aircraft";
// The file that holds the section, in the working folder; its names are taken against it.
constexpr const wchar_t* AircraftListFile = L"opt.ini";

// The settings file of the first line that matches the name: its name as the line gives it in
// `written`; false when no line matches.
bool FindAircraftFile(const wchar_t* name, wchar_t (&written)[MAX_PATH]);
// Makes the settings file in use the one for aircraft of that name: its line goes first in the
// section, in place of any with the same pattern, and the rest of opt.ini stays as it is (one
// that cannot be read is kept aside, as StoreCompanionText does). False when opt.ini could not be
// stored; `error` then says why.
bool AddAircraftLine(const wchar_t* name, DWORD& error);
