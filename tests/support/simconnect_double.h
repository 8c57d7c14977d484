// The SimConnect test double: a SimConnect.dll of the tests' own whose world lies in a named file
// mapping, so that a test reads and scripts it whether the DLL is loaded by the test's own
// process or by quelna.exe beside which it lies. The DLL maps the world named by the variable
// below (or the default) when it loads; a test maps the same name before or after.
//
// It records every call in order with the arguments that matter, fails Open as often as told,
// and gives the queued records one per GetNextDispatch, in order, to whichever connection is
// open. Each record is given at the very end of a readable page, so that a read beyond the size
// given faults. RequestSystemState queues its reply, the Sim state as 1. Silenced, it plays a
// simulator that died without a QUIT: nothing is given or answered, and Open fails.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace fakesc {

constexpr const wchar_t* WorldName = L"Local\\QuelnaSimConnectDouble";
constexpr const wchar_t* WorldVariable = L"QUELNA_SIMCONNECT_DOUBLE";

// The handle of the n-th connection is HandleBase + n.
constexpr uintptr_t HandleBase = 0x5C000;
constexpr size_t RecordRoom = 512;
constexpr uint32_t QueueRoom = 256;
constexpr uint32_t CallRoom = 4096;

enum class Function : uint32_t {
    Attach, // the DLL was loaded; `path` says from where
    Detach, // the DLL was freed
    Open,
    Close,
    AddToDataDefinition,
    RequestDataOnSimObject,
    SubscribeToSystemEvent,
    GetNextDispatch,
    RequestSystemState, // `requestId` and the state's name in `text`
};

struct Call {
    Function function;
    uint32_t connection; // the n of the handle passed or given, 0 for one the double never gave
    HRESULT result;
    // GetNextDispatch calls that found nothing, one after another, are one entry.
    uint32_t repeats;
    uint32_t recordId; // GetNextDispatch: the dwID of the record given
    // Open
    uint64_t window;
    uint32_t userMessage;
    uint64_t eventHandle;
    uint32_t configIndex;
    // AddToDataDefinition, RequestDataOnSimObject
    uint32_t defineId;
    uint32_t datumType;
    float epsilon;
    uint32_t datumId;
    bool unitsNull;
    uint32_t requestId;
    uint32_t objectId;
    uint32_t period;
    uint32_t flags;
    uint32_t origin;
    uint32_t interval;
    uint32_t limit;
    // SubscribeToSystemEvent
    uint32_t eventId;
    char text[96];  // Open's client name, the datum's name, the event's or the state's name
    char units[32]; // AddToDataDefinition's units
    wchar_t path[MAX_PATH];
};

// A record as GetNextDispatch gives it: its bytes and the size it says they are (pcbData).
struct Record {
    uint32_t size;
    uint8_t bytes[RecordRoom];
};

constexpr uint32_t WorldMagic = 0x51534344;

struct World {
    uint32_t magic;
    uint32_t layout; // sizeof(World)
    volatile LONG lock;
    uint32_t openFailures; // Opens still to fail with E_FAIL
    bool silent;
    uint32_t connections; // Opens that succeeded
    uint32_t open;        // the connection open now, 0 for none
    uint32_t queued;      // records queued since the start
    uint32_t given;       // and given
    Record queue[QueueRoom];
    uint32_t callCount;
    bool callsLost; // the log was full
    Call calls[CallRoom];
};

extern World* world;

// Maps the world of that name and points `world` at it; a new mapping holds an empty world.
// False when it cannot be mapped or holds another layout.
bool AttachWorld(const wchar_t* name);
void DetachWorld();

// The world's lock, across both processes.
class Guard {
public:
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// --- The test's side ----------------------------------------------------------------------

// Empties the queue and the log, closes the connection, numbers the next one 1, fails no Open,
// and speaks.
void Reset();
void FailOpens(uint32_t count);
// Silenced, what waits is lost, and so is every record queued until it speaks again.
void Silence(bool on);
// False when the queue is full, or the double silenced.
bool Queue(const Record& record);
// The same under the lock, for the DLL's own replies.
bool QueueLocked(const Record& record);
uint32_t RecordsWaiting();
// The calls logged so far, copied out under the lock, and how many.
uint32_t ReadCalls(Call* calls, uint32_t room);

// Records as the simulator sends them, from the SDK's layouts.
Record OpenRecord();
Record QuitRecord();
Record ExceptionRecord(uint32_t exception, uint32_t sendId, uint32_t index);
Record EventRecord(uint32_t eventId, uint32_t data);
// SYSTEM_STATE with its integer.
Record SystemStateRecord(uint32_t requestId, uint32_t integer);
// SIMOBJECT_DATA with four FLOAT64s.
Record FlightRecord(uint32_t requestId, uint32_t defineId, double knots, double onGround,
                    double feetAboveGround, double feetPerSecond);
// SIMOBJECT_DATA with one STRING256: the text and zeros after it, unless `zero` is false, when
// every byte after the text is 'x'.
Record TitleRecord(uint32_t requestId, uint32_t defineId, const char* title, bool zero = true);
// A path of the build (a Unix one under Wine) as a full Windows path; empty when it does not fit.
void WindowsPath(const char* path, wchar_t (&windows)[MAX_PATH]);
// Writes a DWORD or a double at that offset of the bytes.
void Put(Record& record, size_t at, uint32_t value);
void PutDouble(Record& record, size_t at, double value);

} // namespace fakesc
