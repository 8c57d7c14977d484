/*
 * Sorts one raw SimConnect record into a kind and copies out the values that kind carries.
 * ReadMsfsRecord checks the size the record claims, then uses the id in its header to choose the
 * least size it must have. Events go on to ReadEvent and object data to ReadData, which match the
 * ids Quelna put in its requests. Nothing is kept between calls, and whatever fails a check comes
 * back as Dropped.
 */
#include "sim/simconnect_records.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// SIMCONNECT_RECV_ID values.
constexpr uint32_t RecvException = 1;
constexpr uint32_t RecvOpen = 2;
constexpr uint32_t RecvQuit = 3;
constexpr uint32_t RecvEvent = 4;
constexpr uint32_t RecvSimObjectData = 8;

// Each record type's size, and where its fields lie (byte packing, as the SDK declares them).
constexpr size_t HeaderSize = 12; // dwSize, dwVersion, dwID
constexpr size_t OpenSize = 308;
constexpr size_t ExceptionSize = 24;
constexpr size_t EventSize = 24;
constexpr size_t EventIdAt = 16;
constexpr size_t EventDataAt = 20;
constexpr size_t RequestIdAt = 12;
constexpr size_t DefineIdAt = 20;
constexpr size_t DataAt = 40;
// Four datums make this 40 + 8 * 4 = 72 bytes; a title record needs 40 + 256 = 296.
constexpr size_t FlightSize = DataAt + 8 * std::size(MsfsFlightDatums);
constexpr size_t TitleSize = DataAt + MsfsTitleSize;

struct Range {
    double lowest;
    double highest;
};
// In the order of MsfsFlightDatums.
constexpr Range FlightRanges[] = {
    {-50.0, 1000.0}, {0.0, 1.0}, {-1000.0, 100000.0}, {-1000.0, 1000.0}};
// ReadFlight walks both arrays with one index, so a datum added without its range must stop the
// build.
static_assert(std::size(FlightRanges) == std::size(MsfsFlightDatums));

// Lowest byte first, at any alignment. Each byte is widened before its shift, since a plain int
// would overflow when the top byte is 0x80 or more.
uint32_t ReadDword(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// The receive buffer's alignment is not documented: each datum is copied out of it.
double ReadDouble(const uint8_t* at) {
    double value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

bool ReadFlight(const uint8_t* data, MsfsFlight& flight) {
    // Gathered here first, so that `flight` stays as it was unless all the values pass.
    double values[std::size(MsfsFlightDatums)];
    for (size_t i = 0; i < std::size(values); ++i) {
        // NaN compares false with both bounds and would pass as in range without the isfinite
        // test.
        values[i] = ReadDouble(data + DataAt + 8 * i);
        if (!std::isfinite(values[i]) || values[i] < FlightRanges[i].lowest ||
            values[i] > FlightRanges[i].highest) {
            return false;
        }
    }
    // A flag is 0 or 1, nothing between.
    if (values[1] != 0.0 && values[1] != 1.0) {
        return false;
    }
    flight = {values[0], values[1] == 1.0, values[2], values[3]};
    return true;
}

// The text up to its zero, which must lie within the string's bytes, cut at the first
// character that is not printable.
bool ReadTitle(const uint8_t* data, char (&title)[MsfsTitleSize]) {
    const uint8_t* text = data + DataAt;
    // The caller has already made sure that all these bytes lie within the record.
    const void* zero = std::memchr(text, 0, MsfsTitleSize);
    if (zero == nullptr) {
        return false;
    }
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - text);
    size_t kept = 0;
    // The zero lies within the 256 bytes, so `kept` is at most 255 and the ending zero below still
    // fits. A title that starts with an unprintable character comes out empty and still counts.
    while (kept < length && text[kept] >= ' ' && text[kept] <= '~') {
        ++kept;
    }
    std::memcpy(title, text, kept);
    title[kept] = '\0';
    return true;
}

MsfsRecordKind ReadData(const uint8_t* data, size_t size, MsfsRecord& record) {
    const uint32_t request = ReadDword(data + RequestIdAt);
    const uint32_t definition = ReadDword(data + DefineIdAt);
    // Both ids must agree: request 1 with definition 2 matches neither branch. The size is tested
    // before the values are read, and a longer record is accepted with its tail ignored.
    if (request == MsfsFlightRequest && definition == MsfsFlightDefinition && size >= FlightSize &&
        ReadFlight(data, record.flight)) {
        return MsfsRecordKind::Flight;
    }
    if (request == MsfsTitleRequest && definition == MsfsTitleDefinition && size >= TitleSize &&
        ReadTitle(data, record.title)) {
        return MsfsRecordKind::Title;
    }
    return MsfsRecordKind::Dropped;
}

MsfsRecordKind ReadEvent(const uint8_t* data, MsfsRecord& record) {
    const uint32_t event = ReadDword(data + EventIdAt);
    // Tested before anything is written, so a foreign event leaves `record` alone.
    if (event != MsfsPauseEvent && event != MsfsSimEvent) {
        return MsfsRecordKind::Dropped;
    }
    record.eventData = ReadDword(data + EventDataAt);
    return event == MsfsPauseEvent ? MsfsRecordKind::PauseEvent : MsfsRecordKind::SimEvent;
}

} // namespace

// Only the field that belongs to the returned kind is written; the others keep what they held
// before the call.
MsfsRecordKind ReadMsfsRecord(const uint8_t* data, size_t size, MsfsRecord& record) {
    if (data == nullptr || size < HeaderSize) {
        return MsfsRecordKind::Dropped;
    }
    // The size the record gives itself: within the buffer, and the only bytes read.
    const size_t own = ReadDword(data);
    // A claimed size below the header's passes here, but each case that accepts a record asks for
    // at least 12 bytes, so it is still dropped.
    if (own > size) {
        return MsfsRecordKind::Dropped;
    }
    switch (ReadDword(data + 8)) {
    case RecvOpen:
        return own >= OpenSize ? MsfsRecordKind::Open : MsfsRecordKind::Dropped;
    case RecvQuit:
        return own >= HeaderSize ? MsfsRecordKind::Quit : MsfsRecordKind::Dropped;
    case RecvException:
        return own >= ExceptionSize ? MsfsRecordKind::Exception : MsfsRecordKind::Dropped;
    case RecvEvent:
        return own >= EventSize ? ReadEvent(data, record) : MsfsRecordKind::Dropped;
    case RecvSimObjectData:
        // 40 bytes are enough to read both ids; ReadData checks the size of the values itself.
        return own >= DataAt ? ReadData(data, own, record) : MsfsRecordKind::Dropped;
    default:
        return MsfsRecordKind::Dropped;
    }
}
