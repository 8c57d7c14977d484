/*
 * Gives tests their hold on the DirectInput double: they script devices and queue results here,
 * then read back what was called, what was created and what went wrong. The state sits in one
 * shared World, which most functions that change or walk it lock with a Guard. A test resets
 * first, then adds devices, since a reset wipes them and their indexes start again at 0. The
 * second half turns calls, objects, GUIDs and results into text, from small pieces up to the whole
 * log, so that a failed comparison can be read without a debugger.
 */
#include "fake_dinput.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <ostream>

namespace fakedi {

using namespace core;

namespace {

// Declared apart from its body because GCC takes the attribute on a declaration only. It has the
// compiler check the arguments from the second on against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
    // vsnprintf cuts a text longer than 511 characters and still ends it with a zero. Long
    // descriptions are therefore joined from several calls.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

std::string Hex(uintptr_t value) {
    // The cast makes the argument fit %llx where uintptr_t has only 32 bits.
    return Format("0x%llx", static_cast<unsigned long long>(value));
}

// Made-up GUIDs that carry the device index, so that a log names them.
constexpr unsigned long InstanceBase = 0xD1CE0000;
constexpr unsigned long ProductBase = 0xD1CF0000;
constexpr unsigned long DriverBase = 0xD1D00000;

// The bases end in sixteen zero bits, so the index can be read in the first group: the instance
// GUID of device 2 begins with D1CE0002. It also stands in the last byte. The different bases keep
// a device's instance, product and driver apart.
GUID MadeUp(unsigned long base, int k) {
    return {base | static_cast<unsigned long>(k),
            0xFA4E,
            0x11D1,
            {0x80, 0x00, 'F', 'A', 'K', 'E', 'D', static_cast<BYTE>(k)}};
}

// Stamps the call with its number and time and puts it in the log. The caller holds the Guard, so
// that number and place in the log agree. ClearLog leaves nextSeq alone, so the numbers go on
// rising after the log is emptied.
void Keep(Call& call) {
    call.seq = world->nextSeq++;
    call.time = Now();
    Append(call);
}

// Indexed by the value of Method, so the names must stand in the order of that enum.
const char* const methodNames[] = {
    "DirectInput8Create",
    "Pause",
    "QueryInterface",
    "AddRef",
    "Release",
    "CreateDevice",
    "EnumDevices",
    "GetDeviceStatus",
    "RunControlPanel",
    "Initialize",
    "FindDevice",
    "EnumDevicesBySemantics",
    "ConfigureDevices",
    "GetCapabilities",
    "EnumObjects",
    "GetProperty",
    "SetProperty",
    "Acquire",
    "Unacquire",
    "GetDeviceState",
    "GetDeviceData",
    "SetDataFormat",
    "SetEventNotification",
    "SetCooperativeLevel",
    "GetObjectInfo",
    "GetDeviceInfo",
    "CreateEffect",
    "EnumEffects",
    "GetEffectInfo",
    "GetForceFeedbackState",
    "SendForceFeedbackCommand",
    "EnumCreatedEffectObjects",
    "Escape",
    "Poll",
    "SendDeviceData",
    "EnumEffectsInFile",
    "WriteEffectToFile",
    "BuildActionMap",
    "SetActionMap",
    "GetImageInfo",
    "GetEffectGuid",
    "GetParameters",
    "SetParameters",
    "Start",
    "Stop",
    "GetEffectStatus",
    "Download",
    "Unload",
};
// Catches a method added without its name, but not two names in the wrong order.
static_assert(std::size(methodNames) == static_cast<size_t>(Method::Count));

const char* EffectKindName(EffectKind kind) {
    static const char* const names[] = {
        "other",         "constant", "ramp",   "square",  "sine",     "triangle", "sawtooth up",
        "sawtooth down", "spring",   "damper", "inertia", "friction", "custom"};
    // The kind is used as an index unchecked, so a new EffectKind needs its name at the same place
    // in the list.
    return names[static_cast<int>(kind)];
}

// DirectInput passes its standard properties as small numbers in the place of a GUID pointer. The
// number is the index here: 9 gives DIPROP_AUTOCENTER. The null entries at 0 and 17 are numbers
// without a name, so 17 is shown as MAKEDIPROP(17).
std::string PropertyText(const Call& c) {
    static const char* const names[] = {nullptr,
                                        "BUFFERSIZE",
                                        "AXISMODE",
                                        "GRANULARITY",
                                        "RANGE",
                                        "DEADZONE",
                                        "SATURATION",
                                        "FFGAIN",
                                        "FFLOAD",
                                        "AUTOCENTER",
                                        "CALIBRATIONMODE",
                                        "CALIBRATION",
                                        "GUIDANDPATH",
                                        "INSTANCENAME",
                                        "PRODUCTNAME",
                                        "JOYSTICKID",
                                        "GETPORTDISPLAYNAME",
                                        nullptr,
                                        "PHYSICALRANGE",
                                        "LOGICALRANGE",
                                        "KEYNAME",
                                        "CPOINTS",
                                        "APPDATA",
                                        "SCANCODE",
                                        "VIDPID",
                                        "USERNAME",
                                        "TYPENAME"};
    std::string text;
    if (c.property < std::size(names) && names[c.property]) {
        text = std::string("DIPROP_") + names[c.property];
    } else if (c.property < 0x10000) {
        text = "MAKEDIPROP(" + std::to_string(c.property) + ")";
    } else {
        // From 0x10000 on the value is a real pointer. The GUID kept in the call is shown, since
        // an address would say nothing.
        text = GuidText(c.guid);
    }
    // A call made without a header is shown as null, so the header's fields are read only where
    // there was one.
    if (c.hasPropHeader) {
        text += Format(", {size %lu, header %lu, obj %lu, how %lu}", c.propHeader.dwSize,
                       c.propHeader.dwHeaderSize, c.propHeader.dwObj, c.propHeader.dwHow);
    } else {
        text += ", null";
    }
    if (c.hasPropDword) {
        text += Format(", data %lu", c.propDword);
    }
    return text;
}

std::string DataFormatText(const Call& c) {
    // Compares the address, not the contents: a copy of the same format is shown by its own
    // address and size.
    if (c.dataFormat == reinterpret_cast<uintptr_t>(&c_dfDIJoystick2)) {
        return "&c_dfDIJoystick2";
    }
    return Hex(c.dataFormat) + Format(" (%lu bytes)", c.formatDataSize);
}

// The arguments of a call as text, without the parentheses.
std::string ArgumentsText(const Call& c) {
    switch (c.method) {
    case Method::DirectInput8Create:
        return "hinst " + Hex(c.hinst) + Format(", version 0x%lx, ", c.version) + GuidText(c.guid) +
               ", outer " + Hex(c.outer);
    case Method::Pause:
        return Format("%lu ms", c.milliseconds);
    case Method::QueryInterface:
        return GuidText(c.guid);
    case Method::CreateDevice:
        return GuidText(c.guid) + ", outer " + Hex(c.outer);
    case Method::EnumDevices:
        return Format("class %lu, flags 0x%lx, context ", c.devClass, c.flags) + Hex(c.context);
    case Method::EnumObjects:
        return Format("flags 0x%lx, context ", c.flags) + Hex(c.context);
    case Method::GetProperty:
    case Method::SetProperty:
        return PropertyText(c);
    case Method::GetDeviceState:
        return Format("%lu", c.size);
    case Method::SetDataFormat:
        return DataFormatText(c);
    case Method::SetCooperativeLevel:
        return "hwnd " + Hex(c.hwnd) + Format(", 0x%lx", c.flags);
    case Method::CreateEffect:
        return GuidText(c.guid) + ", " + Describe(c.effect) + ", outer " + Hex(c.outer);
    case Method::SetParameters:
        return Describe(c.effect) + Format(", 0x%lx", c.flags);
    case Method::Start:
        return Format("%lu, 0x%lx", c.iterations, c.flags);
    default:
        // Methods without a case show their flags only when some are set, so a plain call reads
        // "Acquire()".
        return c.flags ? Format("flags 0x%lx", c.flags) : std::string();
    }
}

} // namespace

// Starts the World again for the next test, with no devices scripted. The generation goes up by
// one instead of back to zero, so that a reset can be told from the one before.
void Reset() {
    Guard guard;
    uint32_t generation = world->generation;
    // The lock stays as it is: it is held here, maybe watched by another process.
    auto* bytes = reinterpret_cast<unsigned char*>(world);
    // Clears from generation up to, but not including, calls. The order of World's members thus
    // decides what a reset wipes: a new member that must start at zero belongs between these two.
    std::memset(bytes + offsetof(World, generation), 0,
                offsetof(World, calls) - offsetof(World, generation));
    // Written after the memset, which would wipe whatever of this lies in its range.
    world->magic = WorldMagic;
    world->size = sizeof(World);
    world->generation = generation + 1;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // SecondsBetween divides by this; while it is zero, that function returns 0.
    world->qpcFrequency = frequency.QuadPart;
}

namespace {

// `ffDriver` null: a made-up driver GUID for device k.
int Add(const wchar_t* name, const GUID* ffDriver, std::initializer_list<bool> axesActuator) {
    Guard guard;
    // A full table or too many axes gives -1 before anything is changed, so a test should check
    // the index it gets.
    if (world->deviceCount >= MaxDevices || axesActuator.size() > MaxAxes) {
        return -1;
    }
    int k = world->deviceCount++;
    DeviceScript& d = world->devices[k];
    // Starts the row from a blank script, so that nothing of an earlier device at this index shows
    // through.
    d = DeviceScript{};
    // A null name leaves the device nameless; the copy stops at MAX_PATH characters at the latest.
    for (size_t i = 0; name && i < MAX_PATH && name[i]; ++i) {
        d.instanceName[i] = name[i];
    }
    std::memcpy(d.productName, d.instanceName, sizeof(d.productName));
    d.guidInstance = MadeUp(InstanceBase, k);
    d.guidProduct = MadeUp(ProductBase, k);
    // Only a null pointer asks for a made-up driver. A GUID that is all zeros is passed on as it
    // is, which is how a device without force feedback is made.
    d.guidFFDriver = ffDriver ? *ffDriver : MadeUp(DriverBase, k);
    d.devType = DI8DEVTYPE_JOYSTICK;
    for (bool actuator : axesActuator) {
        // axisCount is both the next index and the count: {false, true} gives two axes, of which
        // only the second has an actuator.
        d.actuator[d.axisCount++] = actuator;
    }
    // DirectInput reports a centred hat as -1. Left at zero, the hats would read as pushed
    // forward.
    for (DWORD& pov : d.state.rgdwPOV) {
        pov = 0xFFFFFFFF;
    }
    return k;
}

} // namespace

int AddDevice(const wchar_t* name, const GUID& ffDriver, std::initializer_list<bool> axesActuator) {
    return Add(name, &ffDriver, axesActuator);
}

int AddDevice(const wchar_t* name, bool forceFeedback, std::initializer_list<bool> axesActuator) {
    // DirectInput gives an all-zero driver GUID for a device that has no force feedback.
    static const GUID none{};
    return Add(name, forceFeedback ? nullptr : &none, axesActuator);
}

// Hands out the script itself, to be changed in place, with no check of the index and no lock. The
// index must be one that AddDevice returned, not its -1.
DeviceScript& Device(int k) {
    return world->devices[k];
}

// The device's state within its script, under the same conditions as Device. A test writes axes
// and buttons straight into it.
DIJOYSTATE2& State(int k) {
    return world->devices[k].state;
}

// An index without a device is ignored. Only the flag changes here; the device's objects do not
// lose their input, for which there is LoseInput.
void SetPlugged(int k, bool plugged) {
    Guard guard;
    if (k >= 0 && k < world->deviceCount) {
        world->devices[k].unplugged = !plugged;
    }
}

void LoseInput(int k) {
    Guard guard;
    for (int i = 0; i < world->objectCount; ++i) {
        ObjectRecord& rec = world->objects[i];
        // One device may have several objects, as after a re-initialisation, so the whole table is
        // searched. Those already released are passed over.
        if (rec.id.kind == ObjectKind::Device && rec.id.device == k && rec.refCount > 0) {
            core::Lose(rec);
        }
    }
}

void ListInOrder(std::initializer_list<int> order) {
    Guard guard;
    // An empty list therefore takes back an order given before.
    world->listOrderCount = 0;
    for (int k : order) {
        // Checked against MaxDevices and not against the devices present, so the order can be
        // given before they are added.
        if (k >= 0 && k < MaxDevices && world->listOrderCount < MaxDevices) {
            world->listOrder[world->listOrderCount++] = static_cast<int16_t>(k);
        }
    }
}

namespace {

void Enqueue(Method method, const Target& target, HRESULT result, bool noObject, int times) {
    // A count of zero queues nothing, so a caller can pass a computed count without a special
    // case.
    if (times == 0) {
        return;
    }
    Guard guard;
    if (world->queueCount >= MaxQueued) {
        // Drop used-up results, keeping the order of the rest.
        int kept = 0;
        for (int i = 0; i < world->queueCount; ++i) {
            if (world->queue[i].remaining != 0) {
                // Moves in place: kept is at most i, so an entry is not overwritten before it has
                // been looked at. Entries with 0, 2, 0 and 1 uses remaining become 2 and 1.
                world->queue[kept++] = world->queue[i];
            }
        }
        world->queueCount = kept;
    }
    if (world->queueCount >= MaxQueued) {
        // A result that finds no room is recorded as a defect, so that AllReleasedOnce reports it
        // and the test does not run on without it unnoticed.
        AddDefect(DefectKind::QueueFull, method, world->nextSeq, NoObject());
        return;
    }
    world->queue[world->queueCount++] = {method, target, result, noObject, times};
}

} // namespace

void Queue(Method method, Target target, HRESULT result, int times) {
    Enqueue(method, target, result, false, times);
}

// Like Queue, but with the result fixed at DI_OK and the noObject mark set.
void QueueNoObject(Method method, Target target, int times) {
    Enqueue(method, target, DI_OK, true, times);
}

// Puts a pause into the same log as the DirectInput calls, so that a test can check where between
// them it fell. Both objects are set to NoObject, so that the text shows neither a caller nor
// something made.
void RecordPause(DWORD ms) {
    Guard guard;
    Call c{};
    c.method = Method::Pause;
    c.self = NoObject();
    c.created = NoObject();
    c.milliseconds = ms;
    Keep(c);
}

void RecordIconCall(const IconCall& call) {
    Guard guard;
    // Keeps the first MaxIconCalls calls. The count goes on past that, which is why IconCalls has
    // to limit it before copying.
    if (world->iconCallCount < MaxIconCalls) {
        world->iconCalls[world->iconCallCount] = call;
    }
    ++world->iconCallCount;
}

std::vector<IconCall> IconCalls() {
    Guard guard;
    const int kept = world->iconCallCount < MaxIconCalls ? world->iconCallCount : MaxIconCalls;
    return std::vector<IconCall>(world->iconCalls, world->iconCalls + kept);
}

void SetSavedGames(const std::wstring& path) {
    Guard guard;
    // One place is kept back for the terminator, so a longer path is cut.
    const size_t length = std::min(path.size(), std::size(world->savedGames) - 1);
    wmemcpy(world->savedGames, path.c_str(), length);
    world->savedGames[length] = L'\0';
}

// Counts the calls since the log was last cleared, including early ones that are no longer kept.
size_t CallCount() {
    return world->callCount;
}

// The index counts from the last ClearLog and must be that of a call still kept; DescribeLog
// prints the same numbers.
const Call& CallAt(size_t i) {
    return Kept(static_cast<uint32_t>(i));
}

namespace {

// The kept calls that `keep` accepts, oldest first.
template <class Keep> std::vector<Call> KeptCalls(Keep keep) {
    // Held over the whole walk, so that no call arrives between finding the first kept one and
    // copying the last. The copies stay valid after the log is cleared.
    Guard guard;
    std::vector<Call> out;
    for (uint32_t i = FirstKept(); i < world->callCount; ++i) {
        if (keep(Kept(i))) {
            out.push_back(Kept(i));
        }
    }
    return out;
}

} // namespace

std::vector<Call> Calls() {
    return KeptCalls([](const Call&) { return true; });
}

std::vector<Call> Calls(Method method) {
    return KeptCalls([&](const Call& c) { return c.method == method; });
}

// The target is matched against the object called, not the one created: a CreateEffect is found
// under its device, not under the new effect.
std::vector<Call> Calls(Method method, const Target& target) {
    return KeptCalls([&](const Call& c) { return c.method == method && Matches(target, c.self); });
}

uint32_t DroppedCalls() {
    return world->callsDropped;
}

// Empties only the log. Devices, objects, defects and queued results stay, so a test can set up,
// clear, and then check just what follows.
void ClearLog() {
    Guard guard;
    world->callCount = 0;
    world->callsDropped = 0;
}

double SecondsBetween(const Call& earlier, const Call& later) {
    if (world->qpcFrequency == 0) {
        return 0;
    }
    // Both times are counter ticks: 500000 ticks at a frequency of 10000000 a second are 0.05 s.
    return static_cast<double>(later.time - earlier.time) /
           static_cast<double>(world->qpcFrequency);
}

// Released objects keep their rows and are counted too. Whoever wants only live ones has to look
// at refCount.
size_t ObjectCount() {
    return static_cast<size_t>(world->objectCount);
}

const ObjectRecord& ObjectAt(size_t row) {
    return world->objects[row];
}

// Stricter than a balanced count: an object must be released exactly once, with no AddRef and no
// reference from QueryInterface. An extra AddRef with its own Release fails as well. The problems
// are gathered, not just the first, and `why` may be null.
bool AllReleasedOnce(std::string* why) {
    Guard guard;
    std::string problems;
    auto add = [&](const std::string& line) { problems += line + "\n"; };
    for (int row = 0; row < world->objectCount; ++row) {
        const ObjectRecord& r = world->objects[row];
        std::string who = Describe(r.id);
        if (r.releases != 1) {
            add(who + Format(": released %u times", r.releases));
        }
        if (r.refCount != 0) {
            add(who + Format(": count is %ld at the end", r.refCount));
        }
        if (r.addRefs != 0) {
            add(who + Format(": AddRef called %u times", r.addRefs));
        }
        if (r.queryRefs != 0) {
            add(who + Format(": %u references from QueryInterface", r.queryRefs));
        }
        if (r.callsAfterRelease != 0) {
            add(who + Format(": %u calls after the final Release", r.callsAfterRelease));
        }
    }
    // Calls after the final Release are counted per object above.
    std::vector<std::string> defects = Defects();
    // Relies on Defects giving one line for each record in the same order, so that one index
    // serves both lists. A DefectKind without a case there would shift the lines.
    for (int i = 0; i < world->defectCount; ++i) {
        if (world->defects[i].kind != DefectKind::CallAfterRelease) {
            add(defects[static_cast<size_t>(i)]);
        }
    }
    if (world->defectsDropped) {
        // When defects were dropped, Defects puts the line that says so last.
        add(defects.back());
    }
    if (why) {
        *why = problems;
    }
    return problems.empty();
}

std::vector<ObjectId> ReleaseOrder() {
    std::vector<ObjectId> order;
    for (int i = 0; i < world->releaseCount; ++i) {
        // releaseOrder holds rows of the object table, turned here into ids that a test can
        // compare.
        order.push_back(world->objects[world->releaseOrder[i]].id);
    }
    return order;
}

std::vector<std::string> Defects() {
    std::vector<std::string> out;
    for (int i = 0; i < world->defectCount; ++i) {
        const Defect& d = world->defects[i];
        // Method::Count names no method; in a defect it stands for a create call.
        std::string method = d.method == Method::Count ? "a create call" : MethodName(d.method);
        switch (d.kind) {
        case DefectKind::CallAfterRelease:
            out.push_back(Describe(d.object) + ": " + method + " after the final Release");
            break;
        case DefectKind::StaleObject:
            out.push_back(method + " on an object from before Reset");
            break;
        case DefectKind::ObjectTableFull:
            out.push_back(method + " found the object table full");
            break;
        case DefectKind::QueueFull:
            out.push_back(std::string("queueing for ") + method + " found the queue full");
            break;
        }
    }
    if (world->defectsDropped) {
        // Says how many were lost, so that a full table is not taken for the whole story.
        out.push_back(Format("%u more defects not kept", world->defectsDropped));
    }
    return out;
}

// Lets the table of expected calls match objects by the same rule that Calls uses.
bool Names(const Target& target, const ObjectId& id) {
    return Matches(target, id);
}

const char* MethodName(Method method) {
    auto i = static_cast<size_t>(method);
    // A value outside the table, Method::Count among them, gives "?" and not a read past its end.
    return i < std::size(methodNames) ? methodNames[i] : "?";
}

std::string HResultText(HRESULT hr) {
    // Some codes have several names in DirectInput, and the text shows the one listed here. The
    // casts are for codes defined as plain unsigned numbers, which braces would not narrow to
    // HRESULT.
    static const struct {
        HRESULT hr;
        const char* name;
    } names[] = {
        {S_FALSE, "DI_NOEFFECT"},
        {DI_POLLEDDEVICE, "DI_POLLEDDEVICE"},
        {DI_DOWNLOADSKIPPED, "DI_DOWNLOADSKIPPED"},
        {DI_EFFECTRESTARTED, "DI_EFFECTRESTARTED"},
        {DI_TRUNCATED, "DI_TRUNCATED"},
        {DIERR_INPUTLOST, "DIERR_INPUTLOST"},
        {DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
        {DIERR_ACQUIRED, "DIERR_ACQUIRED"},
        {DIERR_NOTINITIALIZED, "DIERR_NOTINITIALIZED"},
        {DIERR_OTHERAPPHASPRIO, "DIERR_OTHERAPPHASPRIO"},
        {DIERR_INVALIDPARAM, "DIERR_INVALIDPARAM"},
        {DIERR_NOINTERFACE, "DIERR_NOINTERFACE"},
        {DIERR_GENERIC, "DIERR_GENERIC"},
        {DIERR_OUTOFMEMORY, "DIERR_OUTOFMEMORY"},
        {DIERR_UNSUPPORTED, "E_NOTIMPL"},
        {DIERR_DEVICENOTREG, "DIERR_DEVICENOTREG"},
        {DIERR_NOAGGREGATION, "DIERR_NOAGGREGATION"},
        {DIERR_OLDDIRECTINPUTVERSION, "DIERR_OLDDIRECTINPUTVERSION"},
        {DIERR_BETADIRECTINPUTVERSION, "DIERR_BETADIRECTINPUTVERSION"},
        {static_cast<HRESULT>(DIERR_DEVICEFULL), "DIERR_DEVICEFULL"},
        {static_cast<HRESULT>(DIERR_NOTDOWNLOADED), "DIERR_NOTDOWNLOADED"},
        {static_cast<HRESULT>(DIERR_NOTEXCLUSIVEACQUIRED), "DIERR_NOTEXCLUSIVEACQUIRED"},
        {static_cast<HRESULT>(DIERR_INCOMPLETEEFFECT), "DIERR_INCOMPLETEEFFECT"},
        {static_cast<HRESULT>(DIERR_EFFECTPLAYING), "DIERR_EFFECTPLAYING"},
        {static_cast<HRESULT>(DIERR_UNPLUGGED), "DIERR_UNPLUGGED"},
        {E_POINTER, "E_POINTER"},
        {E_UNEXPECTED, "E_UNEXPECTED"},
    };
    // An HRESULT is signed. Without the cast to ULONG a failure would be widened with its sign,
    // and 0x80070005 would print as 0xffffffff80070005 in a 64-bit build.
    std::string text = Hex(static_cast<ULONG>(hr));
    for (const auto& n : names) {
        if (n.hr == hr) {
            return text + " (" + n.name + ")";
        }
    }
    return text;
}

// Tries the names DirectInput defines first, then the scripted devices, and last writes out the
// digits.
std::string GuidText(const GUID& g) {
    static const struct {
        const GUID* guid;
        const char* name;
    } names[] = {
        {&IID_IUnknown, "IID_IUnknown"},
        {&IID_IDirectInput8W, "IID_IDirectInput8W"},
        {&IID_IDirectInput8A, "IID_IDirectInput8A"},
        {&IID_IDirectInputDevice8W, "IID_IDirectInputDevice8W"},
        {&IID_IDirectInputEffect, "IID_IDirectInputEffect"},
        {&GUID_XAxis, "GUID_XAxis"},
        {&GUID_YAxis, "GUID_YAxis"},
        {&GUID_ZAxis, "GUID_ZAxis"},
        {&GUID_RxAxis, "GUID_RxAxis"},
        {&GUID_RyAxis, "GUID_RyAxis"},
        {&GUID_RzAxis, "GUID_RzAxis"},
        {&GUID_Slider, "GUID_Slider"},
        {&GUID_ConstantForce, "GUID_ConstantForce"},
        {&GUID_RampForce, "GUID_RampForce"},
        {&GUID_Square, "GUID_Square"},
        {&GUID_Sine, "GUID_Sine"},
        {&GUID_Triangle, "GUID_Triangle"},
        {&GUID_SawtoothUp, "GUID_SawtoothUp"},
        {&GUID_SawtoothDown, "GUID_SawtoothDown"},
        {&GUID_Spring, "GUID_Spring"},
        {&GUID_Damper, "GUID_Damper"},
        {&GUID_Inertia, "GUID_Inertia"},
        {&GUID_Friction, "GUID_Friction"},
        {&GUID_CustomForce, "GUID_CustomForce"},
    };
    for (const auto& n : names) {
        if (IsEqualGUID(g, *n.guid)) {
            return n.name;
        }
    }
    // Looks only among the devices scripted now, so an instance GUID from before a Reset may be
    // written in digits.
    for (int k = 0; k < world->deviceCount; ++k) {
        if (IsEqualGUID(g, world->devices[k].guidInstance)) {
            return "instance of device " + std::to_string(k);
        }
    }
    // Made-up product and driver GUIDs end up here as well: the product of device 1 reads
    // {D1CF0001-FA4E-11D1-8000-46414B454401}.
    return Format("{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                  g.Data4[6], g.Data4[7]);
}

std::string Describe(const ObjectId& id) {
    std::string text;
    switch (id.kind) {
    case ObjectKind::None:
        return "nothing";
    case ObjectKind::Root:
        text = "root";
        break;
    case ObjectKind::Device:
        text = "device " + std::to_string(id.device);
        break;
    case ObjectKind::Effect: {
        // An effect of no known kind is shown by its GUID, since "other" would not tell two of
        // them apart.
        std::string kind = id.effectKind == EffectKind::Other ? GuidText(id.effectType)
                                                              : EffectKindName(id.effectKind);
        return "effect " + std::to_string(id.effect) + " (" + kind + ")";
    }
    }
    // A second object of the same root or device, as after a re-initialisation.
    if (id.instance > 0) {
        // instance counts from 0, and the first object goes without a number: instance 1 of device
        // 1 reads "device 1 #2". Effects have returned above and get no such mark.
        text += " #" + std::to_string(id.instance + 1);
    }
    return text;
}

std::string Describe(const std::vector<ObjectId>& ids) {
    std::string text;
    for (const ObjectId& id : ids) {
        // The separator goes before each item but the first, so an empty list gives an empty text.
        text += (text.empty() ? "" : ", ") + Describe(id);
    }
    return text;
}

std::string Describe(const EffectCopy& e) {
    if (!e.present) {
        return "null";
    }
    std::string duration = e.dwDuration == INFINITE ? "INFINITE" : std::to_string(e.dwDuration);
    // Leaves the brace open for the optional parts below; the return closes it. Two axes and two
    // directions are printed whatever cAxes says.
    std::string text = Format(
        "{size %lu, flags 0x%lx, duration %s, period %lu, gain %lu, trigger 0x%lx, "
        "repeat %lu, axes %lu [%lu %lu], direction [%ld %ld]",
        e.dwSize, e.dwFlags, duration.c_str(), e.dwSamplePeriod, e.dwGain, e.dwTriggerButton,
        e.dwTriggerRepeatInterval, e.cAxes, e.axes[0], e.axes[1], e.direction[0], e.direction[1]);
    if (e.hasEnvelope) {
        text += Format(", envelope {attack %lu in %lu, fade %lu in %lu}", e.envelope.dwAttackLevel,
                       e.envelope.dwAttackTime, e.envelope.dwFadeLevel, e.envelope.dwFadeTime);
    }
    text += Format(", delay %lu, params %lu bytes", e.dwStartDelay, e.cbTypeSpecificParams);
    // One group for each condition kept. An effect may have one for all its axes or one for each,
    // and the text shows which.
    for (int i = 0; i < e.conditionCount; ++i) {
        const DICONDITION& c = e.conditions[i];
        text += Format(" {offset %ld, +coef %ld, -coef %ld, +sat %lu, -sat %lu, dead %ld}",
                       c.lOffset, c.lPositiveCoefficient, c.lNegativeCoefficient,
                       c.dwPositiveSaturation, c.dwNegativeSaturation, c.lDeadBand);
    }
    if (e.hasPeriodic) {
        text +=
            Format(" {magnitude %lu, offset %ld, phase %lu, period %lu}", e.periodic.dwMagnitude,
                   e.periodic.lOffset, e.periodic.dwPhase, e.periodic.dwPeriod);
    }
    return text + "}";
}

std::string Describe(const Call& c) {
    std::string text;
    if (c.self.kind != ObjectKind::None) {
        text = Describe(c.self) + ": ";
    } else if (c.staleObject) {
        text = "stale object: ";
    }
    text += std::string(MethodName(c.method)) + "(" + ArgumentsText(c) + ")";
    // These two return a count and not an HRESULT, and a pause returns nothing. A plain success
    // reads "device 1: Acquire() -> 0x0".
    if (c.method == Method::AddRef || c.method == Method::Release) {
        text += " -> " + std::to_string(c.refCount);
    } else if (c.method != Method::Pause) {
        text += " -> " + HResultText(c.result);
    }
    if (c.created.kind != ObjectKind::None) {
        text += ", made " + Describe(c.created);
    }
    if (c.afterRelease) {
        text += " [after the final Release]";
    }
    return text;
}

std::string DescribeLog() {
    Guard guard;
    std::string text;
    if (world->callsDropped) {
        text += Format("(%u earlier calls not kept)\n", world->callsDropped);
    }
    // Once early calls were dropped, the numbers start above 0; they remain the indexes that
    // CallAt takes.
    for (uint32_t i = FirstKept(); i < world->callCount; ++i) {
        text += Format("%4u ", i) + Describe(Kept(i)) + "\n";
    }
    return text;
}

// GoogleTest finds this by the argument's namespace, so it must stay in fakedi. Without it a
// failed comparison would print the raw bytes of the call.
void PrintTo(const Call& call, std::ostream* os) {
    *os << Describe(call);
}

// Does the same for object ids, as in a failed comparison of release orders.
void PrintTo(const ObjectId& id, std::ostream* os) {
    *os << Describe(id);
}

} // namespace fakedi
