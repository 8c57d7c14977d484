/*
 * Builds X-Plane's RREF subscriptions and reads the replies into a SimSample. The index that
 * BuildRrefRequest sends with a path comes back beside each value, and ReadRrefReply uses it to
 * choose the field to set. Numbers are put together byte by byte, lowest first, so alignment in
 * the datagram does not matter.
 */
#include "sim/xplane_protocol.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float LowestKnots = -50.0f;
constexpr float HighestKnots = 1000.0f;
// The place in XPlaneDatarefs, not the index sent: this entry carries index 12, after the eight
// ICAO bytes.
constexpr size_t VerticalSpeedDataref = 11;

int32_t ReadInt32(const uint8_t* at) {
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 |
                                static_cast<uint32_t>(at[3]) << 24);
}

void WriteInt32(uint8_t* at, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

bool IsFlag(float value) {
    return value == 0.0f || value == 1.0f;
}

// A byte of the ICAO code: a printable ASCII character, or the zero that ends the code.
bool IsIcaoByte(float value) {
    return value == 0.0f || (value >= 32.0f && value <= 126.0f && value == std::floor(value));
}

} // namespace

void BuildRrefRequest(uint8_t (&request)[RrefRequestSize], int32_t rate, int32_t index,
                      const char* path) {
    // Supplies the zero after "RREF" at byte 4 and the padding behind the path, which fills the
    // 400 bytes from 13 to the end.
    std::memset(request, 0, sizeof request);
    std::memcpy(request, "RREF", 4);
    WriteInt32(request + 5, rate);
    WriteInt32(request + 9, index);
    // A longer path is cut at 399 bytes, so that a zero still ends it.
    const size_t length = strnlen(path, RrefPathSize - 1);
    std::memcpy(request + 13, path, length);
}

bool ReadRrefReply(const uint8_t* data, size_t length, uint64_t now, SimSample& sample) {
    // Each pair takes 8 bytes: 21 bytes hold two. A bare header passes, but yields no value and so
    // returns false.
    if (length < RrefHeaderSize || (length - RrefHeaderSize) % 8 != 0 ||
        std::memcmp(data, "RREF", 4) != 0) {
        return false;
    }
    // Starts from the current sample, so fields the reply does not mention keep their earlier
    // values.
    SimSample read = sample;
    bool valid = false;
    for (size_t at = RrefHeaderSize; at < length; at += 8) {
        const int32_t index = ReadInt32(data + at);
        const uint32_t bits = static_cast<uint32_t>(ReadInt32(data + at + 4));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) {
            continue;
        }
        // A known index with a value outside its rule falls through to the last branch and is
        // skipped, without spoiling the other pairs.
        if (index == XPlaneDatarefs[0].index && value >= LowestKnots && value <= HighestKnots) {
            read.knots = value;
        } else if (index == XPlaneDatarefs[1].index && IsFlag(value)) {
            read.paused = value == 1.0f;
        } else if (index == XPlaneDatarefs[2].index && IsFlag(value)) {
            read.onGround = value == 1.0f;
        } else if (index >= IcaoFirstIndex && index < IcaoFirstIndex + IcaoBytes &&
                   IsIcaoByte(value)) {
            // Index 6 sets aircraft[2], the third character.
            read.aircraft[index - IcaoFirstIndex] = static_cast<wchar_t>(value);
        } else if (index == XPlaneDatarefs[VerticalSpeedDataref].index &&
                   std::fabs(value) <= FastestClimb) {
            read.verticalSpeed = value;
        } else {
            continue;
        }
        valid = true;
    }
    if (valid) {
        // One accepted value is enough to stamp the whole sample.
        read.validAt = now;
        sample = read;
    }
    return valid;
}
