// The DCS source: a socket on the loopback address where the export's datagrams arrive.
#pragma once

#include "sim/dcs_export.h"
#include "sim/sim_sample.h"

#include <cstdint>

// Listens at that port of 127.0.0.1, and drains the datagrams of this computer into the sample,
// the aircraft on the ground below that height. A new port closes the old socket first; a port
// that cannot be bound is tried again every 2 s, and the sample says why meanwhile.
void PollDcs(uint16_t port, int32_t groundBelowCm, uint64_t now, SimSample& sample,
             SourceSocket& socket);
// Closes the socket, if one is open, and forgets what the export's folders showed.
void LeaveDcs();
// What the last look at the DCS export found while DCS was silent; Installed until one did.
DcsExportLook DcsExportSeen();
// The DCS folder that look named, such as "DCS"; empty when it named none.
const wchar_t* DcsExportFolderSeen();
