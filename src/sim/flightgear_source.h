// The FlightGear source: a socket on the loopback address where FlightGear's generic protocol
// sends Quelna's line.
#pragma once

#include "sim/sim_sample.h"

#include <cstdint>

// Listens at that port of 127.0.0.1 and drains the lines of this computer into the sample, the
// aircraft on the ground below that height or with weight on its wheels. Paused while either
// freeze flag is set or the sim time stands still. A new port closes the old socket first; a
// port that cannot be bound is tried again every 2 s, and the sample says why meanwhile.
void PollFlightGear(uint16_t port, int32_t groundBelowCm, uint64_t now, SimSample& sample,
                    SourceSocket& socket);
// Closes the socket, if one is open.
void LeaveFlightGear();
