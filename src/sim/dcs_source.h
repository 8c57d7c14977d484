// The DCS source: a socket on the loopback address where the export's datagrams arrive.
#pragma once

#include "sim/dcs_export.h"
#include "sim/sim_sample.h"
#include "sim/sim_sources.h"

#include <cstdint>

// PollDcs listens at the settings' port of 127.0.0.1, and drains the datagrams of this computer
// into the sample, the aircraft on the ground below GroundBelow. A new port closes the old socket
// first; a port that cannot be bound is tried again every 2 s, and the socket says why meanwhile.
// LeaveDcs closes the socket, if one is open, and forgets what the export's folders showed.
// DiagnoseDcs tells what the last look at the folders found, by DescribeDcsExport.

// What the last look at the DCS export found while DCS was silent; Installed until one did.
DcsExportLook DcsExportSeen();
// The tooltip's words and the balloon for an export found not installed (missing, no Export.lua
// in `folder`, no DCS folder) or out of date; nothing for one installed. The balloon is kept
// here, one for each of the two kinds, until the next description of that kind.
void DescribeDcsExport(DcsExportLook look, const wchar_t* folder, SourceDiagnosis& diagnosis);
