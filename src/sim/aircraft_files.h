// The settings file that follows the aircraft: the lines "pattern=settings file" of the
// [Aircraft] section, and the aircraft's name that picks one.
#pragma once

#include "sim/sim_sample.h"

#include <cstddef>
#include <cstdint>

#include <windows.h>

constexpr size_t LongestAircraftPattern = 128;
constexpr int MaxAircraftEntries = 64;
constexpr size_t AircraftLineLength = LongestAircraftPattern + MAX_PATH + 4;

struct AircraftEntry {
    wchar_t pattern[LongestAircraftPattern + 1];
    wchar_t file[MAX_PATH]; // as written: relative to the folder of the file that holds the line
};

struct AircraftTable {
    AircraftEntry entries[MaxAircraftEntries];
    int count;
};

// The pattern against the name without regard to case; "*" stands for any run of characters.
bool MatchesAircraft(const wchar_t* pattern, const wchar_t* name);
// The first entry whose pattern matches the name; null when none does, or the name is empty.
const AircraftEntry* FindAircraftEntry(const AircraftTable& table, const wchar_t* name);
// One line of the section, without its line break: "pattern=file", spaces around either part
// left out and quotes around the file taken off. False for a line that is not one.
bool ParseAircraftLine(const wchar_t* line, size_t length, AircraftEntry& entry);
// The line that makes `file` the settings of aircraft of that name. Characters a pattern cannot
// hold where they stand ("=", a leading ";" or "[", a space at either end) become "*", which
// matches them; a file with a space or a tab is quoted.
void MakeAircraftLine(const wchar_t* name, const wchar_t* file,
                      wchar_t (&line)[AircraftLineLength]);

// The name that has stayed the same long enough to change the settings for.
struct AircraftWatch {
    wchar_t heard[LongestAircraftName + 1]; // the name of the last look
    uint64_t heardSince;                    // since when it has been heard unchanged
    wchar_t settled[LongestAircraftName + 1];
};

// A name must stay the same this long, in milliseconds, before it is the aircraft flown: DCS
// passes through other names while a mission loads.
constexpr uint64_t AircraftSettleTime = 1000;

// Looks at the name heard `now` (empty for none). True once, when a name other than the settled
// one has been heard unchanged for the settle time; it is the settled name from then on.
bool WatchAircraftName(AircraftWatch& watch, const wchar_t* name, uint64_t now);
