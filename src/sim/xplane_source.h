// The X-Plane source: its socket, its subscriptions and the replies it takes in.
#pragma once

#include "sim/coupling_rules.h"
#include "sim/sim_sample.h"

#include <cstdint>

// Re-sent every so long while nothing valid arrives: X-Plane may start after Quelna. As long
// again between two tries of a socket that could not be made.
constexpr uint64_t ResubscribeMs = 2000;
// The most datagrams one tick takes in, so that a flood cannot stall it.
constexpr int MostDatagramsPerTick = 64;

// Talks to X-Plane at that address: subscribes when due, and drains the replies into the
// sample. A new address unsubscribes at the old one first. X-Plane may answer from another port
// than the one it is asked at: until a valid reply fixes it, any port of its address counts, and
// again from each re-subscription on.
void PollXPlane(const SimAddress& address, uint64_t now, SimSample& sample, SourceSocket& socket);
// Unsubscribes and closes the socket, if one is open.
void LeaveXPlane();
