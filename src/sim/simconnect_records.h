// SimConnect's records as SimConnect_GetNextDispatch gives them, and the ids Quelna puts in its
// requests so that the replies can be told apart. A record is outside input: one that breaks
// any rule is dropped whole.
#pragma once

#include <cstddef>
#include <cstdint>

// Chosen by Quelna; the simulator sends them back in the records.
constexpr uint32_t MsfsFlightDefinition = 1;
constexpr uint32_t MsfsTitleDefinition = 2;
constexpr uint32_t MsfsFlightRequest = 1;
constexpr uint32_t MsfsTitleRequest = 2;
constexpr uint32_t MsfsSimStateRequest = 3;
constexpr uint32_t MsfsPauseEvent = 1;
constexpr uint32_t MsfsSimEvent = 2;

// The flight definition's variables, in the order they are added and come back, each a
// FLOAT64 of 8 bytes.
struct MsfsDatum {
    const char* name;
    const char* units;
};
constexpr MsfsDatum MsfsFlightDatums[] = {
    {"AIRSPEED INDICATED", "knots"},
    {"SIM ON GROUND", "bool"},
    {"PLANE ALT ABOVE GROUND", "feet"},
    {"VERTICAL SPEED", "feet per second"},
};
// TITLE comes as a STRING256: always that many bytes, its text ended by a zero.
constexpr size_t MsfsTitleSize = 256;

enum class MsfsRecordKind : uint8_t {
    Dropped, // broken, or none of Quelna's
    Open,
    Quit,
    Exception,
    PauseEvent, // Pause_EX1; `eventData` holds its flags
    SimEvent,   // Sim; `eventData` is 1 in flight, 0 in the menus
    Flight,
    Title,
};

struct MsfsFlight {
    double knots;
    bool onGround;
    double feetAboveGround;
    double feetPerSecond;
};

struct MsfsRecord {
    uint32_t eventData;
    MsfsFlight flight;
    char title[MsfsTitleSize]; // printable ASCII, zero-ended
};

// What the `size` bytes at `data` are; the values of an event, a flight record or a TITLE go
// into `record`. Nothing is read beyond `size`.
MsfsRecordKind ReadMsfsRecord(const uint8_t* data, size_t size, MsfsRecord& record);
