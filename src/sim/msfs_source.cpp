#include "sim/msfs_source.h"

#include "sim/coupling.h"
#include "sim/simconnect_records.h"
#include "sim/value_rules.h"
#include "state/notice_state.h"

#include <windows.h>

#include <cwchar>
#include <iterator>

MsfsState msfsState;

namespace {

constexpr wchar_t SimConnectMissingNotice[] =
    L"MSFS: SimConnect.dll not found. It comes with the MSFS SDK (SimConnect SDK\\lib); put a "
    L"copy beside quelna.exe, or name it with SimConnectDll= in opt.ini.";
static_assert(std::size(SimConnectMissingNotice) <= NoticeTextLength);

// MSFS gives VERTICAL SPEED in feet a second.
constexpr double MetresPerFoot = 0.3048;

// SimConnect's functions, declared from its documentation: C names, HRESULT, __stdcall (the one
// x64 convention). Every argument is passed, the header's defaults being C++ only.
using OpenFunction = HRESULT(WINAPI*)(HANDLE*, const char*, HWND, DWORD, HANDLE, DWORD);
using CloseFunction = HRESULT(WINAPI*)(HANDLE);
using AddToDataDefinitionFunction = HRESULT(WINAPI*)(HANDLE, DWORD, const char*, const char*, DWORD,
                                                     float, DWORD);
using RequestDataOnSimObjectFunction = HRESULT(WINAPI*)(HANDLE, DWORD, DWORD, DWORD, DWORD, DWORD,
                                                        DWORD, DWORD, DWORD);
using SubscribeToSystemEventFunction = HRESULT(WINAPI*)(HANDLE, DWORD, const char*);
using RequestSystemStateFunction = HRESULT(WINAPI*)(HANDLE, DWORD, const char*);
using GetNextDispatchFunction = HRESULT(WINAPI*)(HANDLE, const uint8_t**, DWORD*);

constexpr DWORD DatatypeFloat64 = 4;
constexpr DWORD DatatypeString256 = 9;
constexpr DWORD ObjectIdUser = 0;
constexpr DWORD Unused = 0xFFFFFFFF;
// The flight data every simulation frame: frames are what the flight model steps by, so each
// record holds new values, and a flyable frame rate gives well over 20 a second. A visual frame
// may repeat the last step. In a full pause no sim frame runs, which the events tell anyway.
constexpr DWORD PeriodSimFrame = 3;
constexpr DWORD PeriodSecond = 4;

constexpr wchar_t DllName[] = L"SimConnect.dll";
constexpr wchar_t SdkDll[] = L"SimConnect SDK\\lib\\SimConnect.dll";
constexpr const wchar_t* SdkVariables[] = {L"MSFS_SDK", L"MSFS2024_SDK"};
// Room for any path Windows gives or takes here; a longer one is not tried.
constexpr size_t PathRoom = 1024;

struct SimConnectFunctions {
    OpenFunction open;
    CloseFunction close;
    AddToDataDefinitionFunction addToDataDefinition;
    RequestDataOnSimObjectFunction requestDataOnSimObject;
    SubscribeToSystemEventFunction subscribeToSystemEvent;
    RequestSystemStateFunction requestSystemState;
    GetNextDispatchFunction getNextDispatch;
};

struct MsfsConnection {
    HMODULE library = nullptr;
    SimConnectFunctions call{};
    wchar_t deskDll[PathRoom] = {}; // the desk key the DLL was looked for with
    bool searched = false;
    uint64_t searchedAt = 0;
    HANDLE handle = nullptr; // only ever one that Open gave
    bool tried = false;
    uint64_t triedAt = 0;
    bool opened = false;    // the OPEN record came on this handle
    bool hadFlight = false; // and a flight record after it
    uint64_t heardAt = 0;   // the last record of any kind
    uint64_t fedAt = 0;     // the last data record, or the pause's last tick
    uint64_t askedAt = 0;   // the Sim state was last asked for
    uint32_t pauseFlags = 0;
    bool simRunning = true; // the Sim event comes as soon as it is subscribed to
};

MsfsConnection connection;

template <typename Function> bool Find(HMODULE library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return function != nullptr;
}

// Loads the DLL at that full path with every function Quelna needs; one that lacks any is
// freed again and counts as not found. Its own dependencies (its C++ runtime, for one) come from
// its folder, quelna.exe's and the system's, never from the current folder or PATH.
bool TryLoad(const wchar_t* path) {
    if (!IsFullPath(path)) {
        return false;
    }
    HMODULE library = LoadLibraryExW(
        path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (library == nullptr) {
        return false;
    }
    SimConnectFunctions call{};
    if (!Find(library, "SimConnect_Open", call.open) ||
        !Find(library, "SimConnect_Close", call.close) ||
        !Find(library, "SimConnect_AddToDataDefinition", call.addToDataDefinition) ||
        !Find(library, "SimConnect_RequestDataOnSimObject", call.requestDataOnSimObject) ||
        !Find(library, "SimConnect_SubscribeToSystemEvent", call.subscribeToSystemEvent) ||
        !Find(library, "SimConnect_RequestSystemState", call.requestSystemState) ||
        !Find(library, "SimConnect_GetNextDispatch", call.getNextDispatch)) {
        FreeLibrary(library);
        return false;
    }
    connection.library = library;
    connection.call = call;
    return true;
}

// `folder` then `file` into `path`, with one backslash between; false when it does not fit.
bool Join(wchar_t (&path)[PathRoom], const wchar_t* folder, size_t folderLength,
          const wchar_t* file) {
    const bool slash =
        folderLength > 0 && (folder[folderLength - 1] == L'\\' || folder[folderLength - 1] == L'/');
    const size_t fileLength = wcslen(file);
    if (folderLength + 1 + fileLength >= PathRoom) {
        return false;
    }
    wmemcpy(path, folder, folderLength);
    size_t at = folderLength;
    if (!slash) {
        path[at++] = L'\\';
    }
    wmemcpy(path + at, file, fileLength + 1);
    return true;
}

// The desk key, beside quelna.exe, then the SDKs' folders, each by its full path.
bool LoadSimConnect(const wchar_t* deskDll) {
    if (deskDll[0] != L'\0' && TryLoad(deskDll)) {
        return true;
    }
    wchar_t folder[PathRoom];
    wchar_t path[PathRoom];
    const DWORD length = GetModuleFileNameW(nullptr, folder, PathRoom);
    if (length > 0 && length < PathRoom) {
        const wchar_t* slash = wcsrchr(folder, L'\\');
        if (slash != nullptr && Join(path, folder, static_cast<size_t>(slash - folder), DllName) &&
            TryLoad(path)) {
            return true;
        }
    }
    for (const wchar_t* variable : SdkVariables) {
        const DWORD sdk = GetEnvironmentVariableW(variable, folder, PathRoom);
        if (sdk > 0 && sdk < PathRoom && Join(path, folder, sdk, SdkDll) && TryLoad(path)) {
            return true;
        }
    }
    return false;
}

void Define() {
    const SimConnectFunctions& call = connection.call;
    HANDLE handle = connection.handle;
    for (const MsfsDatum& datum : MsfsFlightDatums) {
        call.addToDataDefinition(handle, MsfsFlightDefinition, datum.name, datum.units,
                                 DatatypeFloat64, 0.0f, Unused);
    }
    call.addToDataDefinition(handle, MsfsTitleDefinition, "TITLE", nullptr, DatatypeString256, 0.0f,
                             Unused);
    call.requestDataOnSimObject(handle, MsfsFlightRequest, MsfsFlightDefinition, ObjectIdUser,
                                PeriodSimFrame, 0, 0, 0, 0);
    call.requestDataOnSimObject(handle, MsfsTitleRequest, MsfsTitleDefinition, ObjectIdUser,
                                PeriodSecond, 0, 0, 0, 0);
    call.subscribeToSystemEvent(handle, MsfsPauseEvent, "Pause_EX1");
    call.subscribeToSystemEvent(handle, MsfsSimEvent, "Sim");
}

// Back to trying Open every MsfsRetryMs. The sample is no longer fresh, even where a pause kept
// it current: the forces go straight to the pilot's own, never back through the last flying
// value.
void CloseConnection(uint64_t now, SimSample& sample) {
    connection.call.close(connection.handle);
    connection.handle = nullptr;
    connection.opened = false;
    connection.hadFlight = false;
    connection.triedAt = now;
    sample.paused = false;
    sample.validAt = 0;
    msfsState.link = MsfsLink::Waiting;
}

void TakeTitle(const char* title, SimSample& sample) {
    size_t i = 0;
    for (; title[i] != '\0' && i < LongestAircraftName; ++i) {
        sample.aircraft[i] = static_cast<wchar_t>(title[i]);
    }
    sample.aircraft[i] = L'\0';
}

// One record; false when the connection ended with it.
bool Take(const uint8_t* data, DWORD size, uint64_t now, SimSample& sample) {
    MsfsRecord record;
    const MsfsRecordKind kind = ReadMsfsRecord(data, size, record);
    if (kind == MsfsRecordKind::Open && !connection.opened) {
        Define();
        connection.opened = true;
        connection.fedAt = now;
        connection.askedAt = now;
        msfsState.link = MsfsLink::Connected;
        return true;
    }
    // Nothing of Quelna's can come before its definitions.
    if (!connection.opened) {
        return true;
    }
    switch (kind) {
    case MsfsRecordKind::Quit:
        CloseConnection(now, sample);
        return false;
    case MsfsRecordKind::Exception:
        // Told as the notice's problem, with no balloon: the coupling goes on with what it has.
        ++msfsState.refusals;
        Notify(nullptr, false, L"MSFS: the simulator refused a request");
        break;
    case MsfsRecordKind::PauseEvent:
        connection.pauseFlags = record.eventData;
        break;
    case MsfsRecordKind::SimEvent:
        connection.simRunning = record.eventData != 0;
        break;
    case MsfsRecordKind::Flight: {
        const double climb = record.flight.feetPerSecond * MetresPerFoot;
        // The sample's range is narrower than the record's: such a record is dropped whole.
        if (climb < -FastestClimb || climb > FastestClimb) {
            break;
        }
        sample.knots = static_cast<float>(record.flight.knots);
        sample.onGround = record.flight.onGround;
        sample.verticalSpeed = static_cast<float>(climb);
        sample.validAt = now;
        connection.hadFlight = true;
        connection.fedAt = now;
        break;
    }
    case MsfsRecordKind::Title:
        TakeTitle(record.title, sample);
        connection.fedAt = now;
        break;
    case MsfsRecordKind::Open:
    case MsfsRecordKind::Dropped:
        break;
    }
    return true;
}

} // namespace

void PollMsfs(const SimSettings& settings, uint64_t now, SimSample& sample, SourceSocket&) {
    const wchar_t* desk = settings.simConnectDll;
    if (connection.searched && wcscmp(connection.deskDll, desk) != 0) {
        LeaveMsfs();
        sample = SimSample{};
    }
    if (connection.library == nullptr) {
        if (connection.searched && now - connection.searchedAt < MsfsRetryMs) {
            return;
        }
        connection.searched = true;
        connection.searchedAt = now;
        wcsncpy(connection.deskDll, desk, PathRoom - 1);
        if (!LoadSimConnect(desk)) {
            msfsState.link = MsfsLink::NotFound;
            return;
        }
        msfsState.link = MsfsLink::Waiting;
    }
    if (connection.handle == nullptr) {
        if (connection.tried && now - connection.triedAt < MsfsRetryMs) {
            return;
        }
        connection.tried = true;
        connection.triedAt = now;
        HANDLE handle = nullptr;
        // E_FAIL while MSFS is not running: tried again later, nothing to tell.
        if (FAILED(connection.call.open(&handle, "Quelna", nullptr, 0, nullptr, 0)) ||
            handle == nullptr) {
            return;
        }
        connection.handle = handle;
        connection.heardAt = now;
        connection.fedAt = now;
        connection.pauseFlags = 0;
        connection.simRunning = true;
    }
    for (int i = 0; i < MostMsfsRecordsPerTick; ++i) {
        const uint8_t* data = nullptr;
        DWORD size = 0;
        // E_FAIL: nothing waits.
        if (FAILED(connection.call.getNextDispatch(connection.handle, &data, &size))) {
            break;
        }
        // Any record at all, even one dropped, says the simulator still runs.
        connection.heardAt = now;
        if (!Take(data, size, now, sample)) {
            break;
        }
    }
    if (connection.handle == nullptr) {
        return;
    }
    const bool paused = connection.pauseFlags != 0 || !connection.simRunning;
    sample.paused = connection.opened && paused;
    if (sample.paused) {
        // The events tell the state while no frame sends data; the data's silence counts from
        // the end of the pause.
        if (connection.hadFlight) {
            sample.validAt = now;
        }
        connection.fedAt = now;
    }
    // Answered at a later tick, paused or not; its reply is a record like any other.
    if (connection.opened && now - connection.askedAt >= MsfsAskMs) {
        connection.call.requestSystemState(connection.handle, MsfsSimStateRequest, "Sim");
        connection.askedAt = now;
    }
    if (now - connection.heardAt >= MsfsSilenceMs || now - connection.fedAt >= MsfsSilenceMs) {
        CloseConnection(now, sample);
    }
}

void LeaveMsfs() {
    // Called on every tick of another source: nothing to leave costs nothing.
    if (!connection.searched) {
        return;
    }
    if (connection.handle != nullptr) {
        connection.call.close(connection.handle);
    }
    if (connection.library != nullptr) {
        FreeLibrary(connection.library);
    }
    connection = MsfsConnection{};
    msfsState.link = MsfsLink::NotSearched;
}

void DiagnoseMsfs(const SimSettings&, bool, SourceDiagnosis& diagnosis) {
    DescribeMsfsLink(msfsState.link, diagnosis);
}

void DescribeMsfsLink(MsfsLink link, SourceDiagnosis& diagnosis) {
    if (link == MsfsLink::NotFound) {
        wcscpy(diagnosis.words, L"SimConnect.dll not found");
        diagnosis.balloon = SimConnectMissingNotice;
    }
}
