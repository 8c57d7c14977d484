/*
 * Paints the plot in one pass over a device context, later layers covering earlier ones:
 * background, bands, grid, spring curve, scales, the live mark and last the legend. Three small
 * conversions between pixels, knots and percent are set up first, and the layers place themselves
 * through them. A band is known by its index in one table, which ties its colour and name to its
 * intensity, its strength and its legend row. Nothing is kept between calls; pens and brushes are
 * made and deleted on the way.
 */
#include "ui/settings_plot.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iterator>

namespace {

constexpr int LeastTopKnots = 160;
constexpr int VneRoom = 20;
constexpr int LegendRow = 12;
constexpr int Swatch = 8;
constexpr COLORREF Background = RGB(255, 255, 255);
constexpr COLORREF Grid = RGB(210, 210, 210);
constexpr COLORREF Label = RGB(96, 96, 96);
constexpr COLORREF LiftColour = RGB(190, 228, 190);
constexpr COLORREF VortexColour = RGB(190, 208, 240);
constexpr COLORREF VneColour = RGB(244, 196, 190);
constexpr COLORREF MarkColour = RGB(230, 110, 0);

struct Band {
    COLORREF colour;
    const wchar_t* name;
};
// The index here is the case number in BandIntensity and BandPercent, so a reordered or added row
// needs both switches changed too.
constexpr Band Bands[] = {
    {LiftColour, L"lift band"}, {VortexColour, L"vortex ring"}, {VneColour, L"Vne ramp"}};

// Each band's intensity at that airspeed, 0 to 1, in the order of Bands.
double BandIntensity(size_t band, const SimSettings& settings, double knots) {
    switch (band) {
    case 0:
        return LiftTriangle(knots);
    case 1:
        return VrsAirspeedFade(knots);
    default:
        return OverspeedIntensity(settings.vne, knots);
    }
}

// Each band's strength, the percent of full scale its cue reaches: the vortex ring's at its full
// descent. 0 while the cue is off.
int32_t BandPercent(size_t band, const SimSettings& settings) {
    switch (band) {
    case 0:
        return settings.shudderPercent;
    case 1:
        return settings.vrsPercent;
    default:
        // A Vne of 0 means none, so the ramp counts as off whatever its percent: with Vne 0 and
        // overspeed 40 the legend reads "Vne ramp off".
        return settings.vne != 0 ? settings.overspeedPercent : 0;
    }
}

// LineTo leaves out the end point itself, so callers pass an end one pixel beyond the last they
// want painted.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void Text(HDC dc, int x, int y, UINT align, COLORREF colour, const wchar_t* text) {
    SetTextAlign(dc, align);
    SetTextColor(dc, colour);
    TextOutW(dc, x, y, text, static_cast<int>(wcslen(text)));
}

} // namespace

int PlotTopKnots(const SimSettings& settings) {
    // Vne 120 gives 160, Vne 193 gives 213: the ramp's top speed stays inside the plot.
    return std::max(LeastTopKnots, settings.vne + VneRoom);
}

void DrawSettingsPlot(HDC dc, const RECT& area, const SimSettings& settings, bool live,
                      double knots) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top - PlotLabelRoom;
    // The conversions divide by width - 1 or scale by height - 1, so a single column or row can't
    // be plotted.
    if (width < 2 || height < 2) {
        return;
    }
    const int bottom = area.top + height - 1;
    // Kept as a double so that knotsAt divides without truncating: at 321 columns and 160 kt, one
    // column is half a knot.
    const double top = PlotTopKnots(settings);
    const auto x = [&](double at) {
        return area.left + static_cast<int>(std::lround(at * (width - 1) / top));
    };
    // Screen rows grow downwards, hence the subtraction. With a height of 101, 100 % lies 50 rows
    // above the bottom and 200 % on the area's first row.
    const auto y = [&](double percent) {
        return bottom - static_cast<int>(std::lround(percent * (height - 1) / PlotTopPercent));
    };
    const auto knotsAt = [&](int column) { return (column - area.left) * top / (width - 1); };

    HBRUSH background = CreateSolidBrush(Background);
    FillRect(dc, &area, background);
    DeleteObject(background);
    // Text then leaves the bands and lines behind it visible.
    SetBkMode(dc, TRANSPARENT);

    // The bands on the percent scale, each column as high as the cue's strength there.
    for (size_t band = 0; band < std::size(Bands); ++band) {
        HPEN pen = CreatePen(PS_SOLID, 1, Bands[band].colour);
        HGDIOBJ old = SelectObject(dc, pen);
        const int32_t percent = BandPercent(band, settings);
        for (int column = area.left; column < area.left + width; ++column) {
            const double intensity = BandIntensity(band, settings, knotsAt(column));
            if (intensity > 0.0 && percent > 0) {
                // Intensity 0.5 at a strength of 80 % reaches 40 % on the scale. Where bands
                // overlap, the later one covers the earlier up to its own height.
                Line(dc, column, bottom, column, y(intensity * percent));
            }
        }
        // The old pen goes back first, since GDI can't properly delete a pen still selected into a
        // context.
        SelectObject(dc, old);
        DeleteObject(pen);
    }

    HPEN grid = CreatePen(PS_SOLID, 1, Grid);
    HGDIOBJ oldPen = SelectObject(dc, grid);
    Line(dc, area.left, y(100), area.left + width, y(100));
    Line(dc, area.left, bottom, area.left + width, bottom);
    SelectObject(dc, oldPen);
    DeleteObject(grid);

    HPEN curve = CreatePen(PS_SOLID, 2, PlotCurveColour);
    oldPen = SelectObject(dc, curve);
    MoveToEx(dc, area.left, y(CurvePercent(settings.curve, 0)), nullptr);
    for (int column = area.left + 1; column < area.left + width; ++column) {
        LineTo(dc, column, y(CurvePercent(settings.curve, knotsAt(column))));
    }
    SelectObject(dc, oldPen);
    DeleteObject(curve);

    // The scales: airspeed below, the percent of the spring and of the cues on the left.
    wchar_t text[32];
    const int labels = area.bottom - PlotLabelRoom + 1;
    Text(dc, area.left + 1, labels, TA_LEFT | TA_TOP, Label, L"0");
    swprintf(text, std::size(text), L"%d", static_cast<int>(top / 2));
    Text(dc, x(top / 2), labels, TA_CENTER | TA_TOP, Label, text);
    swprintf(text, std::size(text), L"%d kt", static_cast<int>(top));
    Text(dc, area.right - 1, labels, TA_RIGHT | TA_TOP, Label, text);
    Text(dc, area.left + 2, bottom, TA_LEFT | TA_BOTTOM, Label, L"0 %");
    Text(dc, area.left + 2, y(100), TA_LEFT | TA_BOTTOM, Label, L"100 %");
    Text(dc, area.left + 2, area.top + 1, TA_LEFT | TA_TOP, Label, L"200 %");

    if (live) {
        HPEN mark = CreatePen(PS_SOLID, 1, MarkColour);
        oldPen = SelectObject(dc, mark);
        // Only the mark is held to the plot; its label gives the true speed. At 300 kt on a 160 kt
        // plot the mark stands at the right edge and reads "now 300 kt".
        const double shown = std::clamp(knots, 0.0, top);
        const int at = x(shown);
        Line(dc, at, area.top, at, bottom + 1);
        SelectObject(dc, oldPen);
        DeleteObject(mark);
        // Beside the mark, on the side with the more room.
        swprintf(text, std::size(text), L"now %d kt", static_cast<int>(std::lround(knots)));
        const bool right = shown < top / 2;
        Text(dc, right ? at + 3 : at - 3, y(150), (right ? TA_LEFT : TA_RIGHT) | TA_BOTTOM,
             MarkColour, text);
    }

    // Which line is which, with each band's strength, right-aligned in the top corner.
    wchar_t names[std::size(Bands) + 1][32];
    // In the order of names: the spring first, then the bands, so row r belongs to band r - 1. The
    // assertion below checks the count, not the order.
    const COLORREF colours[] = {PlotCurveColour, Bands[0].colour, Bands[1].colour, Bands[2].colour};
    static_assert(std::size(colours) == std::size(names));
    swprintf(names[0], std::size(names[0]), L"spring");
    int widest = 0;
    for (size_t row = 0; row < std::size(names); ++row) {
        if (row > 0) {
            const int32_t percent = BandPercent(row - 1, settings);
            if (percent > 0) {
                swprintf(names[row], std::size(names[row]), L"%ls %d %%", Bands[row - 1].name,
                         percent);
            } else {
                swprintf(names[row], std::size(names[row]), L"%ls off", Bands[row - 1].name);
            }
        }
        SIZE size{};
        // Measured in the font the caller selected into dc. All rows are measured before any is
        // drawn, because they share one left edge set by the widest.
        GetTextExtentPoint32W(dc, names[row], static_cast<int>(wcslen(names[row])), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    const int left = area.right - 2 - widest;
    for (size_t row = 0; row < std::size(names); ++row) {
        const int at = area.top + 1 + static_cast<int>(row) * LegendRow;
        RECT swatch = {left - Swatch - 4, at + 2, left - 4, at + 2 + Swatch};
        HBRUSH brush = CreateSolidBrush(colours[row]);
        FillRect(dc, &swatch, brush);
        DeleteObject(brush);
        Text(dc, left, at, TA_LEFT | TA_TOP, Label, names[row]);
    }
}
