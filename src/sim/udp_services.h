// The Winsock calls of the coupling: one non-blocking UDP socket, datagrams out and in.
#pragma once

#include "sim/coupling_rules.h"

#include <winsock2.h>

#include <cstddef>
#include <cstdint>

// A non-blocking UDP socket at that local port (0: an ephemeral one), bound to the loopback
// address or, with `anyInterface`, to all of them. With a `peer`, the system itself drops every
// datagram from anywhere else, so that a flood from another address never fills the queue.
// INVALID_SOCKET when none can be made, with WSAGetLastError saying why.
SOCKET OpenUdpSocket(bool anyInterface, uint16_t localPort, const SimAddress* peer);
// The error says the local port was refused: another program holds it, or keeps it to itself.
bool PortRefused(int error);
void CloseUdpSocket(SOCKET& socket);
bool SendDatagram(SOCKET socket, const SimAddress& to, const void* data, size_t size);
constexpr int NoDatagram = -1;      // none waits
constexpr int DroppedDatagram = -2; // one came that did not fit, or an error the next may not have
// False only when the system says for sure that nothing more waits. For a datagram of no bytes
// it also says so: only a receive finds that one.
bool MoreMayWait(SOCKET socket);
// One waiting datagram: its length, NoDatagram or DroppedDatagram.
int ReceiveDatagram(SOCKET socket, uint8_t* data, size_t size, SimAddress& from);
