// The FlightGear source: a socket on the loopback address where FlightGear's generic protocol
// sends Quelna's line.
#pragma once

#include "sim/sim_sample.h"
#include "sim/sim_sources.h"

// PollFlightGear listens at the settings' FlightGearPort of 127.0.0.1 and drains the lines of
// this computer into the sample, the aircraft on the ground below GroundBelow or with weight on
// its wheels. Paused while either freeze flag is set or the sim time stands still. A new port
// closes the old socket first; a port that cannot be bound is tried again every 2 s, and the
// socket says why meanwhile. LeaveFlightGear closes the socket, if one is open.
// DiagnoseFlightGear, once NoReplyMs have gone by, names the options and the port to check:
// FlightGear sends unasked, so its launcher lacks one of the two options, or sends to another
// port. The balloon gives both options whole, as the launcher takes them.
