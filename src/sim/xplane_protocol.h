// X-Plane's RREF datagrams: the 413-byte subscription and the replies of index/value pairs.
#pragma once

#include "sim/sim_sample.h"

#include <cstddef>
#include <cstdint>

constexpr size_t RrefRequestSize = 413;
constexpr size_t RrefPathSize = 400;
constexpr size_t RrefHeaderSize = 5;
constexpr int32_t SubscribeRate = 20; // per second
constexpr int32_t UnsubscribeRate = 0;

// The datarefs Quelna asks for, by the index it gives each.
struct XPlaneDataref {
    int32_t index;
    const char* path;
};
constexpr XPlaneDataref XPlaneDatarefs[] = {
    {1, "sim/flightmodel/position/indicated_airspeed"},
    {2, "sim/time/paused"},
    {3, "sim/flightmodel/failures/onground_any"},
};

void BuildRrefRequest(uint8_t (&request)[RrefRequestSize], int32_t rate, int32_t index,
                      const char* path);
// Takes the valid values of a reply into the sample, stamped `now`; false, with the sample
// untouched, for a datagram that is not a reply, and for one with no valid value of ours.
bool ReadRrefReply(const uint8_t* data, size_t length, uint64_t now, SimSample& sample);
