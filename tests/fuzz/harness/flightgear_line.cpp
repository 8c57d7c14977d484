// FlightGear's line: a refused datagram leaves the sample as it was; a taken one has finite
// values within their ranges and a printable, terminated aircraft name.
#include "harness.h"
#include "sim/flightgear_line.h"

#include <cmath>

namespace {
constexpr const char* HarnessName = "flightgear_line";
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each starting number is distinct and non-zero and the name is not empty, so a parser that
    // clears or half fills the sample before it refuses the line leaves a visible difference.
    FlightGearSample sample{1.0, 2.0, 3.0, 4.0, true, false, true, L"before"};
    const FlightGearSample before = sample;
    if (!ParseFlightGearLine(reinterpret_cast<const char*>(data), size, sample)) {
        REQUIRE(std::memcmp(&sample, &before, sizeof sample) == 0,
                "a refused datagram leaves the sample");
        return 0;
    }
    REQUIRE(size <= LongestFlightGearLine, "no datagram past the longest is taken");
    REQUIRE(std::isfinite(sample.simTime) && sample.simTime >= 0.0, "the sim time");
    // The bounds differ in kind: a speed of exactly 1200 breaks this property, while a height of
    // exactly 100000 or -100000 passes the next one.
    REQUIRE(std::isfinite(sample.airspeedKnots) && std::fabs(sample.airspeedKnots) < 1200.0,
            "the airspeed stays within its range");
    REQUIRE(std::isfinite(sample.height) && std::fabs(sample.height) <= 100000.0,
            "the height stays within its range");
    REQUIRE(std::isfinite(sample.verticalSpeed) && std::fabs(sample.verticalSpeed) <= FastestClimb,
            "the vertical speed stays within its range");
    // The added 1 is the terminator's place: a name of LongestAircraftName units has its zero at
    // that index, the last one looked at.
    REQUIRE(PrintableAndTerminated(sample.aircraft, LongestAircraftName + 1),
            "the aircraft's name is printable and terminated");
    return 0;
}
