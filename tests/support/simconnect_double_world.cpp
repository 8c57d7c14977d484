// The SimConnect double's world in its named file mapping, and the test's side of it.
#include "simconnect_double.h"

#include <cstring>

namespace fakesc {

// Null until AttachWorld succeeds. Guard and the functions that use it read through this pointer
// unchecked, so attaching comes first.
World* world = nullptr;

namespace {

HANDLE mapping = nullptr;

// Byte offsets of the SDK's records (packed to 1).
constexpr size_t OpenSize = 308;
constexpr size_t EventSize = 24;
constexpr size_t SystemStateSize = 284;
// Ten DWORDs, at offsets 0 to 36, come before the data.
constexpr size_t DataAt = 40;

// The size goes in twice: in `size`, reported as pcbData, and in the record's first DWORD, so a
// test can change one alone. Bytes not written stay zero.
Record Header(uint32_t size, uint32_t id) {
    Record record{};
    record.size = size;
    Put(record, 0, size);
    Put(record, 4, 4); // an interface version
    Put(record, 8, id);
    return record;
}

Record DataHeader(uint32_t size, uint32_t requestId, uint32_t defineId, uint32_t count) {
    Record record = Header(size, 8);
    Put(record, 12, requestId);
    Put(record, 16, 0); // the user's aircraft
    Put(record, 20, defineId);
    Put(record, 24, 0);
    Put(record, 28, 1);
    Put(record, 32, 1);
    Put(record, 36, count);
    return record;
}

} // namespace

bool AttachWorld(const wchar_t* name) {
    // Backed by the paging file, not a file on disk. A new mapping starts as zeros, which already
    // makes an empty, unlocked world.
    HANDLE made =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(World), name);
    if (made == nullptr) {
        return false;
    }
    // Read at once, before another call can change the last error: opening an existing mapping
    // also succeeds, and only this tells the two apart.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    auto* view = static_cast<World*>(MapViewOfFile(made, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(World)));
    // A world still all zeros is being made by the other side, with this very layout.
    if (view == nullptr || (existed && view->magic != 0 &&
                            (view->magic != WorldMagic || view->layout != sizeof(World)))) {
        if (view != nullptr) {
            UnmapViewOfFile(view);
        }
        CloseHandle(made);
        return false;
    }
    // The old world is let go only once the new one is accepted, so a failed attach leaves it in
    // place. Attaching the same name again keeps its contents, as `made` holds the mapping open.
    DetachWorld();
    mapping = made;
    world = view;
    view->layout = sizeof(World);
    view->magic = WorldMagic;
    return true;
}

void DetachWorld() {
    if (world != nullptr) {
        UnmapViewOfFile(world);
        CloseHandle(mapping);
        world = nullptr;
        mapping = nullptr;
    }
}

// Spins until it changes the lock from 0 to 1. The lock lies in the mapping, so it works between
// processes. It cannot be taken twice: a thread that already holds it would wait for ever.
Guard::Guard() {
    while (InterlockedCompareExchange(&world->lock, 1, 0) != 0) {
        YieldProcessor();
    }
}

Guard::~Guard() {
    InterlockedExchange(&world->lock, 0);
}

// Only the counters go back to zero; old records and calls stay in memory until overwritten. The
// lock is left alone, since the guard holds it.
void Reset() {
    Guard guard;
    world->openFailures = 0;
    world->silent = false;
    world->connections = world->open = 0;
    world->queued = world->given = 0;
    world->callCount = 0;
    world->callsLost = false;
}

void FailOpens(uint32_t count) {
    Guard guard;
    world->openFailures = count;
}

void Silence(bool on) {
    Guard guard;
    world->silent = on;
    // Drops whatever waits by counting it as given.
    world->given = world->queued;
}

bool Queue(const Record& record) {
    Guard guard;
    return QueueLocked(record);
}

// The caller must hold a Guard. Both counters only grow, and their difference is what waits: with
// 300 queued and 50 given, 250 wait and the next record goes into slot 300 % 256 = 44.
bool QueueLocked(const Record& record) {
    if (world->silent || world->queued - world->given >= QueueRoom) {
        return false;
    }
    world->queue[world->queued % QueueRoom] = record;
    ++world->queued;
    return true;
}

uint32_t RecordsWaiting() {
    Guard guard;
    return world->queued - world->given;
}

uint32_t ReadCalls(Call* calls, uint32_t room) {
    Guard guard;
    // Calls beyond `room` are left out, the oldest being copied first. Reading removes nothing
    // from the log.
    const uint32_t count = world->callCount < room ? world->callCount : room;
    std::memcpy(calls, world->calls, count * sizeof(Call));
    return count;
}

Record OpenRecord() {
    Record record = Header(OpenSize, 2);
    std::memcpy(record.bytes + 12, "KittyHawk", 10);
    // The name's field takes 256 bytes from offset 12, hence 268.
    Put(record, 268, 11); // the application's version
    Put(record, 284, 11); // SimConnect's
    return record;
}

Record QuitRecord() {
    return Header(12, 3);
}

Record ExceptionRecord(uint32_t exception, uint32_t sendId, uint32_t index) {
    Record record = Header(24, 1);
    Put(record, 12, exception);
    Put(record, 16, sendId);
    Put(record, 20, index);
    return record;
}

Record EventRecord(uint32_t eventId, uint32_t data) {
    Record record = Header(EventSize, 4);
    Put(record, 12, 0xFFFFFFFF); // a system event's group: none
    Put(record, 16, eventId);
    Put(record, 20, data);
    return record;
}

Record SystemStateRecord(uint32_t requestId, uint32_t integer) {
    Record record = Header(SystemStateSize, 15);
    Put(record, 12, requestId);
    Put(record, 16, integer);
    return record;
}

Record FlightRecord(uint32_t requestId, uint32_t defineId, double knots, double onGround,
                    double feetAboveGround, double feetPerSecond) {
    Record record = DataHeader(DataAt + 32, requestId, defineId, 4);
    PutDouble(record, DataAt, knots);
    PutDouble(record, DataAt + 8, onGround);
    PutDouble(record, DataAt + 16, feetAboveGround);
    PutDouble(record, DataAt + 24, feetPerSecond);
    return record;
}

Record TitleRecord(uint32_t requestId, uint32_t defineId, const char* title, bool zero) {
    Record record = DataHeader(DataAt + 256, requestId, defineId, 1);
    // A title of 256 bytes or more fills the field and leaves no closing zero.
    const size_t length = strnlen(title, 256);
    std::memcpy(record.bytes + DataAt, title, length);
    if (!zero) {
        std::memset(record.bytes + DataAt + length, 'x', 256 - length);
    }
    return record;
}

void WindowsPath(const char* path, wchar_t (&windows)[MAX_PATH]) {
    wchar_t converted[MAX_PATH];
    size_t at = 0;
    // Wine shows the Unix root as drive Z, so /tmp/a becomes Z:\tmp\a.
    if (path[0] == '/') {
        converted[at++] = L'Z';
        converted[at++] = L':';
    }
    for (; *path != '\0' && at < MAX_PATH - 1; ++path) {
        converted[at++] = *path == '/' ? L'\\' : static_cast<wchar_t>(*path);
    }
    converted[at] = L'\0';
    const DWORD length = GetFullPathNameW(converted, MAX_PATH, windows, nullptr);
    // `path` stops short of its end when the text was too long. GetFullPathNameW returns 0 on
    // failure, or the room needed when the result does not fit.
    if (*path != '\0' || length == 0 || length >= MAX_PATH) {
        windows[0] = L'\0';
    }
}

// The offset is not checked: `at` + 4 must stay within RecordRoom.
void Put(Record& record, size_t at, uint32_t value) {
    std::memcpy(record.bytes + at, &value, sizeof value);
}

void PutDouble(Record& record, size_t at, double value) {
    std::memcpy(record.bytes + at, &value, sizeof value);
}

} // namespace fakesc
