// What the tests' simulators share: UDP sockets on this computer and a clock in microseconds.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>

// The performance counter in microseconds, the clock every process of the test run shares.
int64_t NowUs();
// A UDP socket bound to that address and port (0: a free one); INVALID_SOCKET when it cannot be.
// Shared, the port may also be bound by another sender (the benchmark's native flood).
SOCKET BoundSocket(uint32_t host, uint16_t port, bool shared = false);
uint16_t PortOf(SOCKET s);
// Sends the bytes as one datagram from that socket to that port of the loopback address; what
// sendto returns.
int SendToLoopback(SOCKET from, uint16_t port, const std::string& bytes);
// A port of the loopback address that no socket holds now.
uint16_t FreeLoopbackPort();
// Ends a test simulator: its thread first, then its sockets and its hold on Winsock.
void StopSimulator(std::atomic<bool>& stop, std::thread& thread,
                   std::initializer_list<SOCKET> sockets);

// Sends the native UDP sender (scripts/udp-flood.py), listening at that port of 127.0.0.1, a
// command, and returns its answer; empty when none came within 5 s.
std::string AskNativeSender(uint16_t control, const std::string& command);
