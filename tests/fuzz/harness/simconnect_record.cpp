// SimConnect's records: a dropped one leaves the record as it was; a flight record has finite
// values within their ranges; a title is printable ASCII and terminated.
#include "harness.h"
#include "sim/simconnect_records.h"

#include <cmath>
#include <vector>

namespace {
constexpr const char* HarnessName = "simconnect_record";
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A buffer of its own size, so that a read past `size` is a read past the heap block.
    const std::vector<uint8_t> bytes(data, data + size);
    MsfsRecord record{};
    record.eventData = 0xABCD;
    std::strcpy(record.title, "before");
    const MsfsRecord before = record;
    const MsfsRecordKind kind = ReadMsfsRecord(bytes.data(), size, record);
    switch (kind) {
    case MsfsRecordKind::Dropped:
    case MsfsRecordKind::Open:
    case MsfsRecordKind::Quit:
    case MsfsRecordKind::Exception:
        REQUIRE(std::memcmp(&record, &before, sizeof record) == 0,
                "a record without values leaves the record");
        break;
    case MsfsRecordKind::PauseEvent:
    case MsfsRecordKind::SimEvent:
        REQUIRE(std::memcmp(&record.flight, &before.flight, sizeof record.flight) == 0,
                "an event leaves the flight");
        break;
    case MsfsRecordKind::Flight:
        REQUIRE(std::isfinite(record.flight.knots) && std::fabs(record.flight.knots) <= 1000.0,
                "the airspeed stays within its range");
        REQUIRE(std::isfinite(record.flight.feetAboveGround), "the height is finite");
        REQUIRE(std::isfinite(record.flight.feetPerSecond) &&
                    std::fabs(record.flight.feetPerSecond) <= 1000.0,
                "the vertical speed stays within its range");
        break;
    case MsfsRecordKind::Title: {
        const void* zero = std::memchr(record.title, 0, sizeof record.title);
        REQUIRE(zero != nullptr, "the title is terminated");
        for (const char* c = record.title; *c != '\0'; ++c) {
            REQUIRE(*c >= ' ' && *c <= '~', "the title is printable ASCII");
        }
        break;
    }
    }
    return 0;
}
