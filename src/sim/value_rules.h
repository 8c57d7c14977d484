// The texts of the coupling's values, as the [Simulator] section and the dialog hold them: the
// speed curve's pairs, percents, metres, knots, addresses, ports and paths. Each read refuses
// anything but its rule, with the value untouched.
#pragma once

#include "sim/coupling_rules.h"

#include <cstddef>
#include <cstdint>

// "0:70 40:100 120:120": 1 to 8 pairs of whole knots and percent, separated by spaces; knots
// strictly upwards within 0..1000, percents within 0..200. False, with the curve untouched,
// for anything else.
bool ParseSpeedCurve(const wchar_t* text, size_t length, SpeedCurve& curve);
// How a curve's text breaks that rule, first fault first.
enum class CurveFault : uint8_t {
    None,
    Empty,
    Spacing,      // an empty pair: a space at either end, or two between pairs
    NotAPair,     // not whole knots, a colon and a whole percent
    KnotsRange,   // past MaxCurveKnots
    PercentRange, // past MaxCurvePercent
    KnotsNotRising,
    TooManyPairs,
};
struct CurveCheck {
    CurveFault fault;
    size_t at; // the pair at fault, within the text
    size_t length;
    int32_t previousKnots; // for KnotsNotRising, the pair before's
};
// ParseSpeedCurve's rule, saying where and how the text breaks it; the curve is taken only with
// no fault.
CurveCheck CheckSpeedCurve(const wchar_t* text, size_t length, SpeedCurve& curve);
void FormatSpeedCurve(const SpeedCurve& curve, wchar_t (&text)[CurveTextLength]);
// A whole number 0..100 with nothing around it.
bool ParsePercent(const wchar_t* text, size_t length, int32_t& percent);
// At most two digits with at most two decimals after a point, such as "2" or "1.5", within
// `lowest` and `highest` hundredths, with nothing around it; in hundredths.
bool ParseHundredths(const wchar_t* text, size_t length, int32_t lowest, int32_t highest,
                     int32_t& hundredths);
// Metres from 0 to 20, by ParseHundredths; in centimetres.
bool ParseGroundBelow(const wchar_t* text, size_t length, int32_t& centimetres);
// "2", "1.5", "0.25": as short as the value allows.
void FormatHundredths(int32_t hundredths, wchar_t (&text)[CurveTextLength]);
// Whole knots: 0, or 40 to 400.
bool ParseVne(const wchar_t* text, size_t length, int32_t& knots);
// "a.b.c.d" with an optional ":port" (1..65535); the port defaults to X-Plane's.
bool ParseSimAddress(const wchar_t* text, size_t length, SimAddress& address);
// A UDP port, 1..65535, with nothing around it.
bool ParsePort(const wchar_t* text, size_t length, uint16_t& port);
void FormatSimAddress(const SimAddress& address, wchar_t (&text)[AddressTextLength]);
bool IsLoopback(const SimAddress& address);
// A drive letter's or a share's path: anything else would be looked for from the current
// directory.
bool IsFullPath(const wchar_t* path);
// Empty, or a full path shorter than DllPathLength with no control character; false, with the
// path untouched, for anything else.
bool ParseDllPath(const wchar_t* text, size_t length, wchar_t (&path)[DllPathLength]);
