// The line the DCS export sends, once a frame at the most:
//
//   QUELNA1 t=<model time, s> ias=<indicated airspeed, m/s> agl=<height above ground, m>
//   vs=<vertical speed, m/s> name=<aircraft type>
//
// on one line, the fields in this order with one space between them; the name runs to the end.
// A datagram is outside input: one that breaks any rule is dropped whole.
#pragma once

#include "sim/sim_sample.h"

#include <cstddef>

constexpr size_t LongestDcsDatagram = 512;

// What a sound datagram says, in the coupling's units.
struct DcsSample {
    double modelTime; // seconds
    double airspeedKnots;
    double height;                         // above the ground, metres
    double verticalSpeed;                  // metres a second
    wchar_t name[LongestAircraftName + 1]; // empty when the export sent none
};

// False, with `sample` left as it was, for anything but a whole and sound datagram.
bool ParseDcsDatagram(const char* bytes, size_t length, DcsSample& sample);
