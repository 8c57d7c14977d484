// The Microsoft Flight Simulator source: the pilot's own SimConnect.dll, loaded at run time so
// that Quelna runs without it, its connection, and the records it gives.
#pragma once

#include "sim/sim_sample.h"
#include "sim/sim_sources.h"

#include <cstdint>

// Open is tried this often until it succeeds, and the DLL looked for this often until found.
constexpr uint64_t MsfsRetryMs = 2000;
// A connection asks for the Sim state this often, so that a simulator paused or in its menus,
// which sends no data, still answers.
constexpr uint64_t MsfsAskMs = 2000;
// A crash sends no QUIT: a connection with no record of any kind for this long, in any state,
// has lost the simulator; so has one with no data record for this long while it flies.
constexpr uint64_t MsfsSilenceMs = 5000;
// The most records one tick takes in, so that a flood cannot stall it.
constexpr int MostMsfsRecordsPerTick = 64;

enum class MsfsLink : uint8_t {
    NotSearched, // not looked for yet: the first poll looks
    NotFound,    // no SimConnect.dll with every function Quelna needs
    Waiting,     // the DLL is loaded; the simulator has not answered
    Connected,   // its OPEN record came
};

// What the tooltip says of MSFS.
struct MsfsState {
    MsfsLink link = MsfsLink::NotSearched;
    // Exception records since the start: the simulator refused a request. The tooltip tells
    // of each new one once; the coupling goes on with what it has.
    uint32_t refusals = 0;
};

extern MsfsState msfsState;

// PollMsfs finds and loads SimConnect.dll when due, the desk's SimConnectDll (a full path, or
// empty) first; opens the connection when due, and drains at most MostMsfsRecordsPerTick records
// into the sample. Never waits. Another SimConnectDll than the last one's starts over.
// LeaveMsfs closes the connection, if one is open, then frees the DLL.
// DiagnoseMsfs tells a SimConnect.dll looked for and not found, by DescribeMsfsLink.

// The tooltip's words and the balloon for a DLL not found; nothing else says anything.
void DescribeMsfsLink(MsfsLink link, SourceDiagnosis& diagnosis);
