// What a simulator source tells the coupling, whatever its datagrams look like.
#pragma once

#include <cstdint>

struct SimSample {
    float knots; // indicated airspeed
    bool paused;
    bool onGround;
    uint64_t validAt; // GetTickCount64 time of the last valid datum; 0 while none came
};
