// The X-Plane source: its socket, its subscriptions and the replies it takes in.
#pragma once

#include "sim/coupling_rules.h"
#include "sim/sim_sample.h"
#include "sim/sim_sources.h"

#include <cstdint>

// Re-sent every so long while nothing valid arrives: X-Plane may start after Quelna. As long
// again between two tries of a socket that could not be made.
constexpr uint64_t ResubscribeMs = 2000;
// The most datagrams one tick takes in, so that a flood cannot stall it.
constexpr int MostDatagramsPerTick = 64;

// PollXPlane talks to X-Plane at the settings' address: subscribes when due, and drains the
// replies into the sample. A new address unsubscribes at the old one first. X-Plane may answer
// from another port than the one it is asked at: until a valid reply fixes it, any port of its
// address counts, and again from each re-subscription on.
// LeaveXPlane unsubscribes and closes the socket, if one is open.
// DiagnoseXPlane names the address that gave no reply for NoReplyMs.
