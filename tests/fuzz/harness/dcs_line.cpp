// The DCS export's line: a refused datagram leaves the sample as it was; a taken one has finite
// values within their fields' ranges and a printable, terminated name.
#include "harness.h"
#include "sim/dcs_datagram.h"

#include <cmath>

namespace {
constexpr const char* HarnessName = "dcs_line";
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DcsSample sample{1.0, 2.0, 3.0, 4.0, L"before"};
    const DcsSample before = sample;
    if (!ParseDcsDatagram(reinterpret_cast<const char*>(data), size, sample)) {
        REQUIRE(std::memcmp(&sample, &before, sizeof sample) == 0,
                "a refused datagram leaves the sample");
        return 0;
    }
    REQUIRE(size <= LongestDcsDatagram, "no datagram past the longest is taken");
    REQUIRE(std::isfinite(sample.modelTime) && sample.modelTime >= 0.0, "the model time");
    REQUIRE(std::isfinite(sample.airspeedKnots) && std::fabs(sample.airspeedKnots) < 1200.0,
            "the airspeed stays within its range");
    REQUIRE(std::isfinite(sample.height) && sample.height >= -100.0 && sample.height <= 100000.0,
            "the height stays within its range");
    REQUIRE(std::isfinite(sample.verticalSpeed) && std::fabs(sample.verticalSpeed) <= FastestClimb,
            "the vertical speed stays within its range");
    REQUIRE(PrintableAndTerminated(sample.name, LongestAircraftName + 1),
            "the name is printable and terminated");
    return 0;
}
