// The SimConnect double as SimConnect.dll: the functions Quelna needs, with SimConnect's names,
// HRESULTs and convention, answering from the world in the named file mapping.
#include "simconnect_double.h"

#include <cstring>

using fakesc::Call;
using fakesc::Function;
using fakesc::world;

namespace {

// Two pages, the second never readable: a record ends where the first does.
uint8_t* given = nullptr;
// The unreadable half starts at given + PageSize, so this has to fall on a page boundary of the
// system.
constexpr size_t PageSize = 4096;

// Connection numbers start at 1, so a handle is always above HandleBase: connection 3 gets
// HandleBase + 3, and ConnectionOf turns it back into 3.
HANDLE HandleOf(uint32_t connection) {
    return reinterpret_cast<HANDLE>(fakesc::HandleBase + connection);
}

// Gives 0 for a value that no Open has handed out. A closed connection's handle still gives its
// number, so the log shows which one was used.
uint32_t ConnectionOf(HANDLE handle) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value <= fakesc::HandleBase || value > fakesc::HandleBase + world->connections) {
        return 0;
    }
    return static_cast<uint32_t>(value - fakesc::HandleBase);
}

// Under the lock.
void Log(const Call& call) {
    // A full log keeps its first CallRoom entries; callsLost tells the test that later ones are
    // absent.
    if (world->callCount == fakesc::CallRoom) {
        world->callsLost = true;
        return;
    }
    world->calls[world->callCount++] = call;
}

// Reads world->connections, so the caller holds the lock. Zeroing the entry also supplies the
// terminators that Copy relies on.
Call Begin(Function function, HANDLE handle) {
    Call call{};
    call.function = function;
    call.connection = handle == nullptr ? 0 : ConnectionOf(handle);
    return call;
}

// Writes at most room - 1 characters and leaves the last byte alone, so the target must be zeroed
// beforehand. A null text leaves it empty.
void Copy(char* to, size_t room, const char* text) {
    if (text != nullptr) {
        strncpy(to, text, room - 1);
    }
}

// A call on anything but the open connection fails, as on a closed handle.
HRESULT OnOpen(const Call& call) {
    // The test against 0 matters: world->open is 0 after a Close and an unknown handle also gives
    // 0, so comparing the two alone would let that call succeed.
    return call.connection != 0 && call.connection == world->open ? S_OK : E_FAIL;
}

} // namespace

extern "C" {

HRESULT WINAPI SimConnect_Open(HANDLE* handle, const char* name, HWND window, DWORD userMessage,
                               HANDLE event, DWORD configIndex) {
    fakesc::Guard guard;
    Call call = Begin(Function::Open, nullptr);
    Copy(call.text, sizeof call.text, name);
    call.window = reinterpret_cast<uintptr_t>(window);
    call.userMessage = userMessage;
    call.eventHandle = reinterpret_cast<uintptr_t>(event);
    call.configIndex = configIndex;
    // With openFailures at 2, two calls fail and the third can succeed. A failing call uses one up
    // whatever made it fail, and leaves *handle untouched.
    if (world->silent || world->openFailures > 0 || handle == nullptr) {
        if (world->openFailures > 0) {
            --world->openFailures;
        }
        call.result = E_FAIL;
    } else {
        // Each Open takes a new number and becomes the only open connection, so handles from
        // earlier ones fail from here on.
        world->open = ++world->connections;
        *handle = HandleOf(world->open);
        call.connection = world->open;
        call.result = S_OK;
    }
    Log(call);
    return call.result;
}

HRESULT WINAPI SimConnect_Close(HANDLE handle) {
    fakesc::Guard guard;
    Call call = Begin(Function::Close, handle);
    call.result = OnOpen(call);
    if (call.result == S_OK) {
        // A second Close with the same handle then fails in OnOpen.
        world->open = 0;
    }
    Log(call);
    return call.result;
}

HRESULT WINAPI SimConnect_AddToDataDefinition(HANDLE handle, DWORD defineId, const char* datum,
                                              const char* units, DWORD datumType, float epsilon,
                                              DWORD datumId) {
    fakesc::Guard guard;
    Call call = Begin(Function::AddToDataDefinition, handle);
    call.defineId = defineId;
    Copy(call.text, sizeof call.text, datum);
    Copy(call.units, sizeof call.units, units);
    // Copy leaves the same empty text for null and for "", so this flag keeps them apart.
    call.unitsNull = units == nullptr;
    call.datumType = datumType;
    call.epsilon = epsilon;
    call.datumId = datumId;
    call.result = OnOpen(call);
    Log(call);
    return call.result;
}

HRESULT WINAPI SimConnect_RequestDataOnSimObject(HANDLE handle, DWORD requestId, DWORD defineId,
                                                 DWORD objectId, DWORD period, DWORD flags,
                                                 DWORD origin, DWORD interval, DWORD limit) {
    fakesc::Guard guard;
    Call call = Begin(Function::RequestDataOnSimObject, handle);
    call.requestId = requestId;
    call.defineId = defineId;
    call.objectId = objectId;
    call.period = period;
    call.flags = flags;
    call.origin = origin;
    call.interval = interval;
    call.limit = limit;
    call.result = OnOpen(call);
    Log(call);
    return call.result;
}

HRESULT WINAPI SimConnect_SubscribeToSystemEvent(HANDLE handle, DWORD eventId, const char* name) {
    fakesc::Guard guard;
    Call call = Begin(Function::SubscribeToSystemEvent, handle);
    call.eventId = eventId;
    Copy(call.text, sizeof call.text, name);
    call.result = OnOpen(call);
    Log(call);
    return call.result;
}

HRESULT WINAPI SimConnect_RequestSystemState(HANDLE handle, DWORD requestId, const char* state) {
    fakesc::Guard guard;
    Call call = Begin(Function::RequestSystemState, handle);
    call.requestId = requestId;
    Copy(call.text, sizeof call.text, state);
    call.result = OnOpen(call);
    // The request goes out; a silent simulator never answers it.
    if (call.result == S_OK) {
        // This thread already holds the lock through guard, hence the queueing function for
        // callers under it.
        fakesc::QueueLocked(fakesc::SystemStateRecord(requestId, 1));
    }
    Log(call);
    return call.result;
}

// Hands out the oldest queued record in the guarded page. Each successful call reuses that page,
// so the returned pointer holds its record only until the next one.
HRESULT WINAPI SimConnect_GetNextDispatch(HANDLE handle, const uint8_t** data, DWORD* size) {
    fakesc::Guard guard;
    Call call = Begin(Function::GetNextDispatch, handle);
    call.result = OnOpen(call);
    // `given` and `queued` in the world are running counts, equal when nothing waits. A silent
    // world keeps its records queued.
    if (call.result == S_OK && (world->silent || world->given == world->queued)) {
        call.result = E_FAIL;
    }
    if (call.result == S_OK) {
        // The count keeps growing and the remainder picks the slot: record QueueRoom + 2 lies in
        // slot 2.
        const fakesc::Record& record = world->queue[world->given++ % fakesc::QueueRoom];
        const uint32_t length = record.size <= fakesc::RecordRoom ? record.size : 0;
        // The record is set against the end of the readable page: 24 bytes start at offset 4072
        // and end at 4095, so reading one byte further faults at once.
        uint8_t* at = given + PageSize - length;
        std::memcpy(at, record.bytes, length);
        *data = at;
        *size = length;
        // The record's ID is the third DWORD, bytes 8 to 11, so a shorter record leaves recordId
        // at 0.
        if (length >= 12) {
            std::memcpy(&call.recordId, at + 8, sizeof call.recordId);
        }
    }
    Call* last = world->callCount == 0 ? nullptr : &world->calls[world->callCount - 1];
    // Polling an empty queue would soon fill the log, so a failure just like the last entry only
    // raises its count: ten empty polls in a row make one entry and nine repeats.
    if (call.result != S_OK && last != nullptr && last->function == Function::GetNextDispatch &&
        last->result == call.result && last->connection == call.connection) {
        ++last->repeats;
    } else {
        Log(call);
    }
    return call.result;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        wchar_t name[MAX_PATH];
        // The length is 0 when the variable is unset and at least MAX_PATH when the value does not
        // fit; both fall back to WorldName below.
        const DWORD length = GetEnvironmentVariableW(fakesc::WorldVariable, name, MAX_PATH);
        given = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, 2 * PageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        // VirtualProtect fails without a place for the old protection, though the value is not
        // used.
        DWORD protection = 0;
        // Without its world the double cannot answer a single call, so the load fails instead.
        if (given == nullptr ||
            !VirtualProtect(given + PageSize, PageSize, PAGE_NOACCESS, &protection) ||
            !fakesc::AttachWorld(length > 0 && length < MAX_PATH ? name : fakesc::WorldName)) {
            if (given != nullptr) {
                VirtualFree(given, 0, MEM_RELEASE);
            }
            return FALSE;
        }
        fakesc::Guard guard;
        // Logged only once the world is attached, since both the lock and the log need it.
        Call call = Begin(Function::Attach, nullptr);
        GetModuleFileNameW(instance, call.path, MAX_PATH);
        Log(call);
    } else if (reason == DLL_PROCESS_DETACH && world != nullptr) {
        {
            // The inner block releases the lock before DetachWorld gives up the world.
            fakesc::Guard guard;
            Log(Begin(Function::Detach, nullptr));
        }
        fakesc::DetachWorld();
        VirtualFree(given, 0, MEM_RELEASE);
    }
    return TRUE;
}

} // extern "C"
