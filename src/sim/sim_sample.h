// What a simulator source tells the coupling, whatever its datagrams look like.
#pragma once

#include <cstddef>
#include <cstdint>

// The fastest climb or descent a sample takes, in m/s; a value beyond it is dropped.
constexpr float FastestClimb = 300.0f;

// The aircraft's type as a simulator names it, in characters.
constexpr size_t LongestAircraftName = 64;

struct SimSample {
    float knots; // indicated airspeed
    bool paused;
    bool onGround;
    uint64_t validAt;    // GetTickCount64 time of the last valid datum; 0 while none came
    float verticalSpeed; // m/s, up positive
    // The aircraft flown; empty while the simulator has not said.
    wchar_t aircraft[LongestAircraftName + 1] = {};
};

// Room for the system's words for a socket's error, their terminator included.
constexpr size_t SocketMessageLength = 128;

// How a source stands with its socket.
struct SourceSocket {
    uint64_t openedAt; // when it last opened: the wait for a first datum counts from there
    // While none could be made or bound: the system's error and its words; 0 and empty else.
    int error;
    wchar_t message[SocketMessageLength];
    uint16_t refusedPort; // the local port another program holds; 0 when the failure is another
};
