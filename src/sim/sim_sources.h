// The simulators Quelna couples to, one row each. Every place that lists the sources reads this
// table: the coupling's step and stop, the Source= key, both Simulator submenus and the tray. A
// new source is one row here and its own files in sim/.
// No Windows header: the key's rules build and run anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

struct SimSettings;
struct SimSample;
struct SourceSocket;

// Room for a source's diagnosis, its terminator included.
constexpr size_t DiagnosisLength = 64;

// What a silent source tells the pilot to check.
struct SourceDiagnosis {
    wchar_t words[DiagnosisLength]; // the tooltip's in place of the waiting words; empty for none
    const wchar_t* balloon;         // shown once a run; null for none
};

// A row: the source's value of SimSource; its name, which is the Source= word and the name the
// tooltip and the balloons give it; its item in both Simulator submenus and the item's id; its
// poll, which drains the source into the sample and never waits, and its leave, which closes
// what the poll opened (every other source is left on each tick, so that costs nothing once
// done); the tooltip's words while no data has come; and its diagnosis of a silence, told
// whether NoReplyMs have gone by. Each row's poll and leave keep state of their own, so that
// any of them may be called on any tick.
#define QUELNA_SIM_SOURCES(ROW)                                                                    \
    ROW(XPlane, L"X-Plane", L"&X-Plane", 32801, PollXPlane, LeaveXPlane, L"waiting for data",      \
        DiagnoseXPlane)                                                                            \
    ROW(Dcs, L"DCS", L"&DCS World", 32802, PollDcs, LeaveDcs, L"waiting for data", DiagnoseDcs)    \
    ROW(Msfs, L"MSFS", L"&Microsoft Flight Simulator", 32803, PollMsfs, LeaveMsfs,                 \
        L"waiting for the simulator", DiagnoseMsfs)                                                \
    ROW(FlightGear, L"FlightGear", L"&FlightGear", 32804, PollFlightGear, LeaveFlightGear,         \
        L"waiting for data", DiagnoseFlightGear)

// Automatic, last, is no simulator of its own: it polls every row above at once, and the first
// that gives flight data drives until it falls silent.
#define QUELNA_SOURCE_VALUE(value, ...) value,
enum class SimSource : uint8_t { Off, QUELNA_SIM_SOURCES(QUELNA_SOURCE_VALUE) Auto };
#undef QUELNA_SOURCE_VALUE
// The simulators' rows, Off and Auto left out; a simulator's slot is its value less one.
constexpr size_t SimulatorCount = static_cast<size_t>(SimSource::Auto) - 1;

#define QUELNA_SOURCE_STEPS(value, name, item, id, poll, leave, waiting, diagnose)                 \
    void poll(const SimSettings& settings, uint64_t now, SimSample& sample, SourceSocket& socket); \
    void leave();                                                                                  \
    void diagnose(const SimSettings& settings, bool noReply, SourceDiagnosis& diagnosis);
QUELNA_SIM_SOURCES(QUELNA_SOURCE_STEPS)
#undef QUELNA_SOURCE_STEPS

// The plain data of a row; Off has one too, first, and Automatic last, for the key, the menus and
// the tooltip.
struct SourceRow {
    SimSource source;
    const wchar_t* name;
    const wchar_t* item;
    uint32_t menuId;
    const wchar_t* waiting;
};

#define QUELNA_SOURCE_ROW(value, name, item, id, poll, leave, waiting, diagnose)                   \
    {SimSource::value, name, item, id, waiting},
constexpr SourceRow SourceRows[] = {
    {SimSource::Off, L"Off", L"&Off", 32800, L""},
    QUELNA_SIM_SOURCES(QUELNA_SOURCE_ROW){SimSource::Auto, L"Auto", L"&Automatic", 32809,
                                          L"waiting for a simulator"}};
#undef QUELNA_SOURCE_ROW
constexpr size_t SourceCount = sizeof SourceRows / sizeof SourceRows[0];

// The row of a source; Off's for a value of no row.
constexpr const SourceRow& RowOf(SimSource source) {
    const size_t index = static_cast<size_t>(source);
    return SourceRows[index < SourceCount ? index : 0];
}

// The Source= word of the source, also the name the tooltip and the balloons give it.
constexpr const wchar_t* SourceName(SimSource source) {
    return RowOf(source).name;
}

// The source whose name is the text, which has no terminator; false when it is none's.
constexpr bool FindSource(const wchar_t* text, size_t length, SimSource& found) {
    for (const SourceRow& row : SourceRows) {
        size_t i = 0;
        while (i < length && row.name[i] != L'\0' && row.name[i] == text[i]) {
            ++i;
        }
        if (i == length && row.name[i] == L'\0') {
            found = row.source;
            return true;
        }
    }
    return false;
}

// The source whose menu item has that id; false when it is none's.
constexpr bool FindSourceItem(uint32_t menuId, SimSource& found) {
    for (const SourceRow& row : SourceRows) {
        if (row.menuId == menuId) {
            found = row.source;
            return true;
        }
    }
    return false;
}
