// A simulator's text lines as the coupling reads them: numbers as printf and Lua's formats write
// them, the ranges a sample's values keep whatever simulator sends them, and the aircraft's name.
#pragma once

#include "sim/sim_sample.h"

#include <cstddef>

// Indicated airspeed in m/s: a little below 0 for a tailwind on the ground, far above any rotor.
constexpr double SlowestAirspeed = -30.0;
constexpr double FastestAirspeed = 600.0;
// Height above the ground in metres: a little below it over a pit, far above any ceiling.
constexpr double LowestHeight = -100.0;
constexpr double HighestHeight = 100000.0;
constexpr double KnotsPerMetrePerSecond = 1.943844;

// The text from `at` to `end` as a decimal number within lowest..highest: a minus sign, digits
// with a point, an exponent. Nothing else (no "nan", "inf", hexadecimal, a plus sign or white
// space) is taken. False, with `value` untouched, for anything else.
bool ReadDecimal(const char* at, const char* end, double lowest, double highest, double& value);
// The text from `at` to `end` as an aircraft's name: at most LongestAircraftName characters of
// printable ASCII, none of them `separator` (0 when any printable one goes). False, with `name`
// untouched, for anything else.
bool ReadAircraftName(const char* at, const char* end, char separator,
                      wchar_t (&name)[LongestAircraftName + 1]);
