// What a simulator source tells the coupling, whatever its datagrams look like.
#pragma once

#include <cstddef>
#include <cstdint>

// The aircraft's type as a simulator names it, in characters.
constexpr size_t LongestAircraftName = 64;

struct SimSample {
    float knots; // indicated airspeed
    bool paused;
    bool onGround;
    uint64_t validAt; // GetTickCount64 time of the last valid datum; 0 while none came
    // The source's socket could not be opened at its last try: the system's error, and the
    // local port that was refused (0 when the failure was another). Both 0 while it is open.
    int32_t socketError = 0;
    uint16_t refusedPort = 0;
    // The aircraft flown; empty while the simulator has not said.
    wchar_t aircraft[LongestAircraftName + 1] = {};
};
