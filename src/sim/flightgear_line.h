// The line FlightGear's generic protocol sends with Quelna's protocol file
// (flightgear/Protocol/quelna.xml), one datagram a frame:
//
//   quelna,1,<sim time, s>,<indicated airspeed, kt>,<height above ground, m>,
//   <vertical speed, m/s up>,<clock frozen 0/1>,<master frozen 0/1>,<weight on wheels 0/1>,
//   <aircraft, /sim/aircraft>
//
// on one line, ended by a newline. A datagram is outside input: one that breaks any rule is
// dropped whole.
#pragma once

#include "sim/sim_sample.h"

#include <cstddef>

// Far more than the line can be with the longest numbers and name.
constexpr size_t LongestFlightGearLine = 256;

// What a sound line says, in the coupling's units.
struct FlightGearSample {
    double simTime; // seconds
    double airspeedKnots;
    double height;        // above the ground, metres
    double verticalSpeed; // metres a second, up positive
    bool clockFrozen;
    bool masterFrozen;
    bool onWheels;                             // weight on the first gear
    wchar_t aircraft[LongestAircraftName + 1]; // empty when FlightGear sent none
};

// False, with `sample` left as it was, for anything but a whole and sound line.
bool ParseFlightGearLine(const char* bytes, size_t length, FlightGearSample& sample);
// Before its flight model starts FlightGear sends lines of zeros: a sound line, but no flight.
bool IsFlightGearStarting(const FlightGearSample& sample);
