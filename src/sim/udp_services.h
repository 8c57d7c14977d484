// The Winsock calls of the coupling: one non-blocking UDP socket, datagrams out and in.
#pragma once

#include "sim/coupling_rules.h"
#include "sim/sim_sample.h"

#include <winsock2.h>

#include <cstddef>
#include <cstdint>

// A non-blocking UDP socket at that local port (0: an ephemeral one), bound to the loopback
// address or, with `anyInterface`, to all of them. INVALID_SOCKET when none can be made, with
// the system's error in `error` when one is given.
SOCKET OpenUdpSocket(bool anyInterface, uint16_t localPort, int* error);
// With a `peer`, the system itself drops every datagram from anywhere else, so that a flood from
// another address or port never fills the queue; null takes from anywhere again.
bool ConnectUdpSocket(SOCKET socket, const SimAddress* peer);
// What the tooltip tells of a source's socket: opened now, or refused with the system's error
// (a local port another program holds, or keeps to itself, is named).
void NoteSocketOpened(SourceSocket& socket, uint64_t now);
void NoteSocketFailed(SourceSocket& socket, int error, uint16_t localPort);
void CloseUdpSocket(SOCKET& socket);
bool SendDatagram(SOCKET socket, const SimAddress& to, const void* data, size_t size);
constexpr int NoDatagram = -1;      // none waits
constexpr int DroppedDatagram = -2; // one came that did not fit, or an error the next may not have
// False only when the system says for sure that nothing more waits. For a datagram of no bytes
// it also says so: only a receive finds that one.
bool MoreMayWait(SOCKET socket);
// One waiting datagram: its length, NoDatagram or DroppedDatagram.
int ReceiveDatagram(SOCKET socket, uint8_t* data, size_t size, SimAddress& from);
