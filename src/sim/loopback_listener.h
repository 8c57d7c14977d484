// A socket on the loopback address where a simulator on this computer sends its datagrams
// unasked: DCS's export and FlightGear's generic protocol.
#pragma once

#include "sim/sim_sample.h"

#include <winsock2.h>

#include <cstddef>
#include <cstdint>

struct LoopbackListener {
    SOCKET socket = INVALID_SOCKET;
    uint16_t port = 0;
    // When the port could not be bound: another program may hold it for a while.
    bool refused = false;
    uint64_t refusedAt = 0;
};

enum class Listening : uint8_t {
    Closed, // no socket: the port was refused, now or less than 2 s ago
    Opened, // opened at this call: what the source knew of an earlier socket is none of its own
    Open,
};

// Keeps the socket open at that port: a new port closes the old socket first and forgets the
// sample it gave; a port that cannot be bound is tried again every 2 s, and `socket` says why
// meanwhile.
Listening KeepListening(LoopbackListener& listener, uint16_t port, uint64_t now, SimSample& sample,
                        SourceSocket& socket);
// The next waiting datagram from this computer: its length, NoDatagram once none waits, or
// DroppedDatagram for one from elsewhere or too long for `size`.
int ReceiveLocalDatagram(const LoopbackListener& listener, char* bytes, size_t size);
void StopListening(LoopbackListener& listener);
