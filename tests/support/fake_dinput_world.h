// The state of the DirectInput test double: what the test scripted and what the program did.
//
// Everything lives in one plain-old-data World with fixed-size arrays and no pointers, found
// through fakedi::world, so that the same state can sit in a static instance (in-process tests)
// or in shared memory seen by another process. Addresses from the program's process are kept as
// plain numbers and never followed.
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <windows.h>
#include <dinput.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace fakedi {

constexpr int MaxDevices = 40;
constexpr int MaxAxes = 16;
constexpr int MaxObjects = 256; // roots, devices and effects together
constexpr int MaxQueued = 256;
constexpr int MaxDefects = 64;
constexpr int HeapFunctionCount = 8;   // see fakedi::HeapFunctions
constexpr int SocketFunctionCount = 8; // see fakedi::SocketFunctions
constexpr uint32_t LogCapacity = 1u << 16;
constexpr int MaxIconCalls = 256;
constexpr int Forever = -1;                 // a queued result that is never used up
constexpr uint32_t WorldMagic = 0x49444B46; // "FKDI"

// Every entry point of the double: DirectInput8Create, the methods of the three interfaces (a
// name that several interfaces share is one value; the target tells them apart), and Pause.
enum class Method : uint8_t {
    DirectInput8Create,
    Pause,
    QueryInterface,
    AddRef,
    Release,
    // IDirectInput8W
    CreateDevice,
    EnumDevices,
    GetDeviceStatus,
    RunControlPanel,
    Initialize,
    FindDevice,
    EnumDevicesBySemantics,
    ConfigureDevices,
    // IDirectInputDevice8W
    GetCapabilities,
    EnumObjects,
    GetProperty,
    SetProperty,
    Acquire,
    Unacquire,
    GetDeviceState,
    GetDeviceData,
    SetDataFormat,
    SetEventNotification,
    SetCooperativeLevel,
    GetObjectInfo,
    GetDeviceInfo,
    CreateEffect,
    EnumEffects,
    GetEffectInfo,
    GetForceFeedbackState,
    SendForceFeedbackCommand,
    EnumCreatedEffectObjects,
    Escape,
    Poll,
    SendDeviceData,
    EnumEffectsInFile,
    WriteEffectToFile,
    BuildActionMap,
    SetActionMap,
    GetImageInfo,
    // IDirectInputEffect
    GetEffectGuid,
    GetParameters,
    SetParameters,
    Start,
    Stop,
    GetEffectStatus,
    Download,
    Unload,
    Count
};

enum class ObjectKind : uint8_t { None, Root, Device, Effect };

enum class EffectKind : uint8_t {
    Other,
    ConstantForce,
    RampForce,
    Square,
    Sine,
    Triangle,
    SawtoothUp,
    SawtoothDown,
    Spring,
    Damper,
    Inertia,
    Friction,
    CustomForce
};

enum class TargetKind : uint8_t { Root, Device, Effect, EffectOn };

// What a queued result applies to.
struct Target {
    TargetKind kind;
    int32_t device;  // Device, EffectOn: the scripted device
    int32_t effect;  // Effect: creation order among all effects, from 0
    GUID effectType; // EffectOn: GUID_Spring and so on

    static Target Root() {
        return {TargetKind::Root, -1, -1, {}};
    }
    static Target Device(int k) {
        return {TargetKind::Device, k, -1, {}};
    }
    static Target Effect(int n) {
        return {TargetKind::Effect, -1, n, {}};
    }
    // Every effect of that type created on device k.
    static Target EffectOn(int k, const GUID& type) {
        return {TargetKind::EffectOn, k, -1, type};
    }
};

// Names one object of the double; log entries and the release order hold copies.
struct ObjectId {
    ObjectKind kind;
    EffectKind effectKind;
    int16_t row;      // index in World::objects, -1 for none
    int16_t device;   // devices and effects: the scripted device
    int16_t effect;   // effects: creation order among all effects
    int16_t instance; // how many objects of the same root/device came before this one
    GUID effectType;
};

// DIEFFECT copied field by field (pointers as numbers), with copies of what it points to.
struct EffectCopy {
    bool present; // a DIEFFECT was passed at all
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDuration;
    DWORD dwSamplePeriod;
    DWORD dwGain;
    DWORD dwTriggerButton;
    DWORD dwTriggerRepeatInterval;
    DWORD cAxes;
    uintptr_t rgdwAxes;
    uintptr_t rglDirection;
    uintptr_t lpEnvelope;
    DWORD cbTypeSpecificParams;
    uintptr_t lpvTypeSpecificParams;
    DWORD dwStartDelay; // only read when dwSize covers it
    // The program passes two-entry arrays whatever cAxes says, so two entries are read.
    DWORD axes[2];
    LONG direction[2];
    bool hasEnvelope;
    DIENVELOPE envelope;
    int32_t conditionCount; // 1 or 2 when cbTypeSpecificParams is 24 or 48, else 0
    DICONDITION conditions[2];
    bool hasPeriodic; // cbTypeSpecificParams is 16: a periodic effect's block
    DIPERIODIC periodic;
};

// One scripted device as EnumDevices, CreateDevice, EnumObjects and GetDeviceState show it.
struct DeviceScript {
    // Up to MAX_PATH units; a name of exactly MAX_PATH units has no terminator.
    wchar_t instanceName[MAX_PATH];
    wchar_t productName[MAX_PATH];
    GUID guidInstance;
    GUID guidProduct;
    GUID guidFFDriver; // all zero: no force feedback
    DWORD devType;
    int32_t axisCount;
    bool actuator[MaxAxes]; // DIDOI_FFACTUATOR per axis
    DIJOYSTATE2 state;
    bool unplugged; // the cable is out: see fakedi::SetPlugged
};

// One COM object handed out, and what has been done to it.
struct ObjectRecord {
    ObjectId id;
    int16_t parent; // row of the object that created it, -1 for a root
    LONG refCount;
    uint32_t addRefs;           // AddRef calls
    uint32_t queryRefs;         // references handed out by QueryInterface
    uint32_t releases;          // Release calls
    uint32_t callsAfterRelease; // calls of any kind after the count reached 0
    int32_t releaseIndex;       // position in World::releaseOrder, -1 until the count reaches 0
    // What the calls left behind, for tests that look at the end state.
    bool acquired;
    bool lost; // its input was lost: reads answer DIERR_NOTACQUIRED until an Acquire succeeds
    bool playing;
    uintptr_t hwnd;
    DWORD cooperativeFlags;
    uintptr_t dataFormat;
    bool autocenterSet;
    DWORD autocenter;
    EffectCopy parameters; // effects: the parameters in force after CreateEffect/SetParameters
};

struct QueuedResult {
    Method method;
    Target target;
    HRESULT result;
    bool noObject;     // a create call that succeeds but hands out a null pointer
    int32_t remaining; // Forever, or how many more calls take it
};

// One call, as the log holds it.
struct Call {
    uint32_t seq; // order among all calls since Reset, counting dropped ones
    int64_t time; // QueryPerformanceCounter at the start of the call
    Method method;
    bool afterRelease; // made on an object whose count had already reached 0
    bool staleObject;  // made on an object from before the last Reset
    ObjectId self;     // the object called; kind None for DirectInput8Create and Pause
    ObjectId created;  // what a create call handed out; kind None for nothing
    HRESULT result;    // 0 for AddRef and Release, whose count is in refCount
    ULONG refCount;    // AddRef, Release: the count after the call

    // Arguments: each method fills those it takes, the rest stay zero.
    uintptr_t hinst;      // DirectInput8Create, Initialize
    DWORD version;        // DirectInput8Create, Initialize
    GUID guid;            // riid, device instance, effect type, a property that is a real GUID
    uintptr_t outer;      // DirectInput8Create, CreateDevice, CreateEffect
    uintptr_t out;        // address of the out pointer of a create call or QueryInterface
    DWORD devClass;       // EnumDevices
    DWORD flags;          // EnumDevices, EnumObjects, SetCooperativeLevel, Start, SetParameters...
    uintptr_t callback;   // the Enum* callbacks
    uintptr_t context;    // the Enum* context pointer
    uintptr_t dataFormat; // SetDataFormat: the DIDATAFORMAT address
    DWORD formatDataSize; // SetDataFormat: its dwDataSize
    DWORD size;           // GetDeviceState: cbData
    uintptr_t hwnd;       // SetCooperativeLevel, RunControlPanel
    uintptr_t property;   // Get/SetProperty: the address of rguidProp (DIPROP_* are 1..26)
    bool hasPropHeader;
    DIPROPHEADER propHeader;
    bool hasPropDword; // the header's dwSize was sizeof(DIPROPDWORD)
    DWORD propDword;
    DWORD iterations;   // Start
    DWORD milliseconds; // Pause
    EffectCopy effect;  // CreateEffect, SetParameters
};

// One Shell_NotifyIconW call of the program, as the virtual joystick saw it pass.
struct IconCall {
    int64_t time; // QueryPerformanceCounter before the call
    DWORD action; // NIM_ADD, NIM_MODIFY, ...
    BOOL result;
    UINT flags;
    UINT id;
    uintptr_t hwnd;
    UINT callbackMessage;
    uintptr_t icon;
    UINT version;
    DWORD infoFlags;
    wchar_t tip[128];
    wchar_t infoTitle[64];
    wchar_t info[256];
};

enum class DefectKind : uint8_t { CallAfterRelease, StaleObject, ObjectTableFull, QueueFull };

// A misuse of the double that no HRESULT reports.
struct Defect {
    DefectKind kind;
    Method method;
    uint32_t seq;
    ObjectId object;
};

struct World {
    uint32_t magic;
    uint32_t size;       // sizeof(World), so that a mapping user can check the layout
    LONG lock;           // taken with Interlocked calls only
    uint32_t generation; // counts Resets, so that objects from before one are recognised
    int64_t qpcFrequency;

    int32_t deviceCount;
    DeviceScript devices[MaxDevices];

    // Once the table is full, the row released longest ago is taken for the next object, so
    // that a long run (the demo, an hour of re-initialisations) never runs out of rows. Until
    // then every object keeps its row, and its history, to the end.
    int32_t objectCount;
    int32_t effectCount; // effects created so far: the next one's creation order
    ObjectRecord objects[MaxObjects];
    int32_t releaseCount;
    int16_t releaseOrder[MaxObjects]; // rows in the table, in the order their count reached 0

    int32_t queueCount;
    QueuedResult queue[MaxQueued];

    int32_t defectCount;
    uint32_t defectsDropped;
    Defect defects[MaxDefects];

    // Heap calls of the program's own code, which the virtual joystick counts when the test
    // asked for it before the program started; in the order of fakedi::HeapFunctions.
    bool countHeapCalls;
    int32_t heapHooks; // import slots of the program redirected to the counters
    int64_t heapCalls[HeapFunctionCount];
    // The program's own Winsock calls that go to the system, counted with the heap's; in the
    // order of fakedi::SocketFunctions.
    int64_t socketCalls[SocketFunctionCount];

    // The order EnumDevices lists the devices in: these first, the others after them in their
    // own order (see fakedi::ListInOrder).
    int32_t listOrderCount;
    int16_t listOrder[MaxDevices];

    // The program's notification-area calls; those past MaxIconCalls are counted only.
    int32_t iconCallCount;
    IconCall iconCalls[MaxIconCalls];

    // The Saved Games folder the virtual joystick gives the program, so that it never looks at
    // the prefix's own; empty: the system's.
    wchar_t savedGames[MAX_PATH];

    // The log is a ring: it keeps the last LogCapacity calls. Call i since the last ClearLog
    // stays at index i for as long as it is kept.
    uint32_t nextSeq;
    uint32_t callCount;      // calls logged since the last ClearLog, kept or not
    uint32_t callsDropped;   // of those, the ones that later calls have overwritten
    Call calls[LogCapacity]; // last, so that Reset need not clear it
};

static_assert(std::is_trivially_copyable_v<World> && std::is_standard_layout_v<World>);

// The in-process build points this at a static instance; a zeroed World is a valid empty one.
extern World* world;

// The pieces the COM objects and the test API share. All of them expect the lock to be held.
namespace core {

// Holds the world's lock; it is a spin lock in the world itself, so it works across processes.
class Guard {
public:
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    void Unlock();
    void Relock();

private:
    bool held_ = false;
};

int64_t Now();
EffectKind KindOf(const GUID& type);
bool IsZero(const GUID& guid);
int FindDevice(const GUID& instance);
ObjectId NoObject();
// Adds an object with count 1, in the row released longest ago when the table is full; -1
// (and a defect) when the table is full of live objects.
int NewObject(ObjectKind kind, int device, const GUID& effectType, int parent);
void AddDefect(DefectKind kind, Method method, uint32_t seq, const ObjectId& object);
// Appends to the log, overwriting the oldest call when the log is full.
void Append(const Call& call);
// The index of the oldest call the log still keeps, and call i of the log.
uint32_t FirstKept();
const Call& Kept(uint32_t i);
bool Matches(const Target& target, const ObjectId& id);
// The device object's input is lost: it is no longer acquired, and the effects of its device
// stop, as DirectInput unloads them.
void Lose(ObjectRecord& device);

} // namespace core

} // namespace fakedi
