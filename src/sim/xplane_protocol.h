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
// The aircraft's ICAO code is a dataref of bytes, asked for one byte at a time: the first
// eight are the whole code, up to the first zero.
constexpr int32_t IcaoFirstIndex = 4;
constexpr int32_t IcaoBytes = 8;
constexpr XPlaneDataref XPlaneDatarefs[] = {
    {1, "sim/flightmodel/position/indicated_airspeed"},
    {2, "sim/time/paused"},
    {3, "sim/flightmodel/failures/onground_any"},
    {4, "sim/aircraft/view/acf_ICAO[0]"},
    {5, "sim/aircraft/view/acf_ICAO[1]"},
    {6, "sim/aircraft/view/acf_ICAO[2]"},
    {7, "sim/aircraft/view/acf_ICAO[3]"},
    {8, "sim/aircraft/view/acf_ICAO[4]"},
    {9, "sim/aircraft/view/acf_ICAO[5]"},
    {10, "sim/aircraft/view/acf_ICAO[6]"},
    {11, "sim/aircraft/view/acf_ICAO[7]"},
    {12, "sim/flightmodel/position/vh_ind"},
};

void BuildRrefRequest(uint8_t (&request)[RrefRequestSize], int32_t rate, int32_t index,
                      const char* path);
// Takes the valid values of a reply into the sample, stamped `now`; false, with the sample
// untouched, for a datagram that is not a reply, and for one with no valid value of ours.
bool ReadRrefReply(const uint8_t* data, size_t length, uint64_t now, SimSample& sample);
