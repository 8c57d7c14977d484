// The Simulator settings dialog's plot of what its fields say, over airspeed: the spring's percent
// from the curve, the lift band, the vortex ring's fade and Vne's ramp at their cues' strengths on
// the same percent scale, and the airspeed of the moment while the coupling is live.
#pragma once

#include "sim/coupling.h"

#include <windows.h>

// The plot runs from 0 kt at its left edge to PlotTopKnots at its right, and from 0 % at the top
// of its labels' row, PlotLabelRoom pixels above its bottom, to PlotTopPercent at its top.
constexpr int PlotLabelRoom = 14;
constexpr int PlotTopPercent = 200;
constexpr COLORREF PlotCurveColour = RGB(0, 0, 0);

// The larger of 160 kt and Vne + 20.
int PlotTopKnots(const SimSettings& settings);
// Draws into `area` of `dc`; with `live`, a mark at `knots`.
void DrawSettingsPlot(HDC dc, const RECT& area, const SimSettings& settings, bool live,
                      double knots);
