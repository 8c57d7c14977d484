// The X-Plane source: its socket, its subscriptions and the replies it takes in.
#pragma once

#include "sim/coupling_rules.h"
#include "sim/sim_sample.h"

#include <cstdint>

// Re-sent every so long while nothing valid arrives: X-Plane may start after Quelna.
constexpr uint64_t ResubscribeMs = 2000;
// The most datagrams one tick takes in, so that a flood cannot stall it.
constexpr int MostDatagramsPerTick = 64;
// And the longest it reads them, in microseconds. The tick's pause follows the tick, so each
// millisecond spent here stretches the tick. Under Wine a receive is a round trip to its server
// (100 to 200 us, and as much again for the question whether more waits): 64 of them would cost
// a third of a tick. On Windows, where they cost microseconds, the count bounds first.
constexpr uint64_t DrainBudgetUs = 1000;

// A clock in microseconds: the performance counter, or a test's own.
using MicrosecondClock = uint64_t (*)();
uint64_t PerformanceMicroseconds();

// Talks to X-Plane at that address: subscribes when due, and drains the replies into the
// sample, the latest valid values winning. At least one datagram is read each time, then more
// while they wait, within the count and the budget on that clock. A new address unsubscribes at
// the old one first.
void PollXPlane(const SimAddress& address, uint64_t now, SimSample& sample,
                MicrosecondClock clock = PerformanceMicroseconds);
// Unsubscribes and closes the socket, if one is open.
void LeaveXPlane();
