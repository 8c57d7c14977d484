// X-Plane's RREF reply: a refused datagram leaves the sample as it was; a taken one stamps it and
// keeps every value within the ranges the coupling relies on.
#include "harness.h"
#include "sim/xplane_protocol.h"

#include <cmath>

namespace {
constexpr const char* HarnessName = "rref_reply";
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SimSample sample{};
    sample.knots = 55.0f;
    sample.validAt = 7;
    sample.verticalSpeed = -1.5f;
    const SimSample before = sample;
    const uint64_t now = 123456;
    if (!ReadRrefReply(data, size, now, sample)) {
        REQUIRE(std::memcmp(&sample, &before, sizeof sample) == 0,
                "a refused reply leaves the sample");
        return 0;
    }
    REQUIRE(sample.validAt == now, "a taken reply stamps the sample");
    REQUIRE(std::isfinite(sample.knots) && sample.knots >= -50.0f && sample.knots <= 1000.0f,
            "the airspeed stays within its range");
    REQUIRE(std::isfinite(sample.verticalSpeed) && std::fabs(sample.verticalSpeed) <= FastestClimb,
            "the vertical speed stays within its range");
    REQUIRE(sample.aircraft[LongestAircraftName] == L'\0', "the ICAO code stays terminated");
    for (size_t i = 0; i < IcaoBytes && sample.aircraft[i] != L'\0'; ++i) {
        REQUIRE(sample.aircraft[i] >= L' ' && sample.aircraft[i] <= L'~',
                "the ICAO code is printable ASCII");
    }
    return 0;
}
