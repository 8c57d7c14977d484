// The Winsock calls of the coupling: one non-blocking UDP socket, datagrams out and in.
#pragma once

#include "sim/coupling_rules.h"

#include <winsock2.h>

#include <cstddef>
#include <cstdint>

// A non-blocking UDP socket on an ephemeral port, bound to the loopback address or, with
// `anyInterface`, to all of them; INVALID_SOCKET when none can be made.
SOCKET OpenUdpSocket(bool anyInterface);
void CloseUdpSocket(SOCKET& socket);
bool SendDatagram(SOCKET socket, const SimAddress& to, const void* data, size_t size);
// One waiting datagram: its length, or -1 when none waits (or it did not fit).
int ReceiveDatagram(SOCKET socket, uint8_t* data, size_t size, SimAddress& from);
