// The Winsock calls of the coupling: one non-blocking UDP socket, datagrams out and in.
#pragma once

#include "sim/coupling_rules.h"

#include <winsock2.h>

#include <cstddef>
#include <cstdint>

// A non-blocking UDP socket bound to the loopback address or, with `anyInterface`, to all of
// them, at that port or an ephemeral one (0); INVALID_SOCKET when none can be made.
SOCKET OpenUdpSocket(bool anyInterface, uint16_t port = 0);
void CloseUdpSocket(SOCKET& socket);
bool SendDatagram(SOCKET socket, const SimAddress& to, const void* data, size_t size);
constexpr int NoDatagram = -1;      // none waits
constexpr int DroppedDatagram = -2; // one came that did not fit, or an error the next may not have
// One waiting datagram: its length, NoDatagram or DroppedDatagram.
int ReceiveDatagram(SOCKET socket, uint8_t* data, size_t size, SimAddress& from);
