// The COM side of the DirectInput test double: IDirectInput8W, IDirectInputDevice8W and
// IDirectInputEffect, and DirectInput8Create in place of the system's import. The objects only
// hold a row of World::objects; every call is logged, takes its scripted result, and otherwise
// behaves like a plain working joystick.
#include "fake_dinput_world.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <initializer_list>

namespace fakedi {
namespace {

using namespace core;

// Addresses below this are DIPROP_* numbers made into references, not real GUIDs.
constexpr uintptr_t FirstRealAddress = 0x10000;

// Pointers are logged as plain integers, because an entry can outlive what it pointed at. Such a
// value is for comparing and printing.
uintptr_t Address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Names an object by its row and by the generation of the world it was made in. The row alone
// would not do, since in another generation the same row can belong to a different object. With
// row -1, a handle that was never bound fails Valid.
struct Handle {
    int16_t row = -1;
    uint32_t generation = 0;
};

// The scripted part of a call's outcome.
struct Outcome {
    // Tells a queued DI_OK from no queued result, as hr is DI_OK in both. Acquire on an acquired
    // device shows the difference: a queued DI_OK replaces DI_NOEFFECT, while an empty Outcome
    // lets it through.
    bool scripted = false;
    // Asks a create call to report hr without making anything. The create calls test it beside
    // Proceeds, which looks at hr alone and would let a success code go on to make the object.
    bool noObject = false;
    HRESULT hr = DI_OK;

    // A scripted failure means the call does nothing besides being logged.
    bool Proceeds() const {
        return !scripted || SUCCEEDED(hr);
    }
};

// The oldest queued result for the method whose target names one of the sites: the object
// called, and for create calls also the object that would be created.
Outcome TakeScripted(Method method, std::initializer_list<ObjectId> sites) {
    // The first entry that fits is taken, so an entry without a limit hides later ones for the
    // same calls. Spent entries stay in the array with remaining at 0 and are passed over: queued
    // for two calls, an entry goes 2, 1, 0, and the third call looks further on.
    for (int i = 0; i < world->queueCount; ++i) {
        QueuedResult& q = world->queue[i];
        if (q.method != method || q.remaining == 0) {
            continue;
        }
        for (const ObjectId& site : sites) {
            if (Matches(q.target, site)) {
                // A negative count means no limit and is left as it is.
                if (q.remaining > 0) {
                    --q.remaining;
                }
                return {true, q.noObject, q.result};
            }
        }
    }
    return {};
}

// A scripted failure wins; else a failure of the call itself; else a scripted success code.
HRESULT Resolve(const Outcome& o, HRESULT natural) {
    if (o.scripted && FAILED(o.hr)) {
        return o.hr;
    }
    // A call that failed by itself keeps its error even when a success was queued. Otherwise a
    // create call that found no free row would report success with a null object. With DI_NOEFFECT
    // queued and a natural DIERR_INVALIDPARAM, the caller gets DIERR_INVALIDPARAM.
    if (FAILED(natural) || !o.scripted) {
        return natural;
    }
    return o.hr;
}

// The object a create call would make, so that a target can name it before it exists.
ObjectId WouldMake(ObjectKind kind, int device, const GUID& effectType = {}) {
    ObjectId id = NoObject();
    id.kind = kind;
    id.device = static_cast<int16_t>(device);
    if (kind == ObjectKind::Effect) {
        // The next effect is numbered by the current count, so this has to be read before
        // NewObject adds the object. With two effects made, the call is matched as Effect(2). A
        // create call that fails before NewObject leaves the count alone, so a retry is matched
        // under the same number.
        id.effect = static_cast<int16_t>(world->effectCount);
        id.effectType = effectType;
        id.effectKind = KindOf(effectType);
    }
    return id;
}

bool Valid(const Handle& h) {
    // A row from an earlier generation can still lie below objectCount. The range test alone would
    // accept it, and a stale call would then change another object's record.
    return h.generation == world->generation && h.row >= 0 && h.row < world->objectCount;
}

ObjectRecord* RecordOf(const Handle& h) {
    return Valid(h) ? &world->objects[h.row] : nullptr;
}

// Starts the log entry of a call on the object h (or on none), flagging misuse.
Call Begin(Method method, const Handle* h) {
    // The caller holds the Guard from before this call until Append, because the sequence number,
    // the object records and the defect list are shared. The entry is a local value until then;
    // the caller adds arguments and result to it.
    Call c{};
    c.seq = world->nextSeq++;
    c.time = Now();
    c.method = method;
    c.self = NoObject();
    c.created = NoObject();
    if (h == nullptr) {
        return c;
    }
    // A stale handle has no record to name, so self stays NoObject. Callers test staleObject or a
    // null RecordOf before they touch world->objects.
    if (!Valid(*h)) {
        c.staleObject = true;
        AddDefect(DefectKind::StaleObject, method, c.seq, NoObject());
        return c;
    }
    ObjectRecord& rec = world->objects[h->row];
    c.self = rec.id;
    // A fully released object keeps its record, so the call is flagged here and then goes on as on
    // a live one, and may still take a queued result. The misuse shows in the counters and
    // defects, not in the HRESULT.
    if (rec.refCount == 0) {
        c.afterRelease = true;
        ++rec.callsAfterRelease;
        AddDefect(DefectKind::CallAfterRelease, method, c.seq, rec.id);
    }
    return c;
}

// Logs a method the program does not use; it fails with E_NOTIMPL unless scripted otherwise.
template <class Fill> HRESULT Unused(const Handle& h, Method method, Fill fill) {
    Guard guard;
    Call c = Begin(method, &h);
    fill(c);
    // A stale call leaves the queue untouched, so the result stays there for the object it was
    // meant for. Otherwise the queued HRESULT is returned unchanged, success or failure, and no
    // out parameter is written in either case.
    Outcome o = c.staleObject ? Outcome{} : TakeScripted(method, {c.self});
    c.result = c.staleObject ? E_UNEXPECTED : (o.scripted ? o.hr : E_NOTIMPL);
    Append(c);
    return c.result;
}

HRESULT Unused(const Handle& h, Method method) {
    return Unused(h, method, [](Call&) {});
}

// What a call on an object of an unplugged device gives, before anything else is done.
HRESULT UnpluggedResult(Method method, const ObjectRecord& rec) {
    // Root objects carry device -1 and have no plug state, so the index is tested before it is
    // used. A DI_OK from this function means that the next check may run, not that the call has
    // succeeded.
    const bool unplugged = rec.id.device >= 0 && world->devices[rec.id.device].unplugged;
    if (!unplugged || method == Method::Unacquire) {
        return DI_OK;
    }
    return method == Method::Acquire ? DIERR_UNPLUGGED : DIERR_INPUTLOST;
}

// A device whose input was lost is no longer acquired: reading it answers DIERR_NOTACQUIRED
// until an Acquire succeeds, as DirectInput's do.
bool Reads(Method method) {
    return method == Method::Poll || method == Method::GetDeviceState;
}

HRESULT LostResult(Method method, const ObjectRecord& rec) {
    // Run asks this after UnpluggedResult, so reads of an unplugged device go on giving
    // DIERR_INPUTLOST. Once such a read has marked the object lost, plugging the device back in
    // turns the answer into DIERR_NOTACQUIRED until an Acquire succeeds. Methods that do not read
    // are not held back.
    return rec.lost && Reads(method) ? DIERR_NOTACQUIRED : DI_OK;
}

void FollowLoss(Method method, HRESULT result, ObjectRecord& rec) {
    // This works on the final result, so a queued DIERR_INPUTLOST and one from an unplugged device
    // act alike, and a failed Acquire leaves the mark in place. Queued for two Polls,
    // DIERR_INPUTLOST answers both; the third Poll gets DIERR_NOTACQUIRED.
    if (Reads(method) && result == DIERR_INPUTLOST) {
        Lose(rec);
    } else if (method == Method::Acquire && SUCCEEDED(result)) {
        rec.lost = false;
    }
}

// Logs a method with its arguments, takes its scripted result, and runs `body` when neither
// the script nor `check` (argument checks, no side effects) fails the call.
template <class Fill, class Check, class Body>
HRESULT Run(const Handle& h, Method method, Fill fill, Check check, Body body) {
    Guard guard;
    Call c = Begin(method, &h);
    fill(c);
    if (c.staleObject) {
        c.result = E_UNEXPECTED;
        Append(c);
        return c.result;
    }
    // The queued result is taken before the checks, so a call that then fails by itself has used
    // it up all the same.
    Outcome o = TakeScripted(method, {c.self});
    // The checks go from unplugged to lost to arguments, and the first failure stands:
    // GetDeviceState with a wrong size on an unplugged device gives DIERR_INPUTLOST, not
    // DIERR_INVALIDPARAM. They run even when a queued failure is going to win, which is why check
    // must not change anything.
    HRESULT natural = UnpluggedResult(method, world->objects[h.row]);
    if (SUCCEEDED(natural)) {
        natural = LostResult(method, world->objects[h.row]);
    }
    if (SUCCEEDED(natural)) {
        natural = check();
    }
    // A failure from either side leaves the record as it was, even if a success was queued. The
    // body can therefore rely on what check has tested, such as the non-null data pointer in
    // GetDeviceState.
    if (o.Proceeds() && SUCCEEDED(natural)) {
        body(world->objects[h.row]);
    }
    c.result = Resolve(o, natural);
    FollowLoss(method, c.result, world->objects[h.row]);
    Append(c);
    return c.result;
}

ULONG AddRefOf(const Handle& h) {
    Guard guard;
    Call c = Begin(Method::AddRef, &h);
    if (ObjectRecord* rec = RecordOf(h)) {
        // Attempts on a dead object are counted too, while its reference count stays at 0. A stale
        // handle has no record, so the call returns 0 and changes no count.
        ++rec->addRefs;
        // A dead object stays dead; Begin has flagged the call.
        if (rec->refCount > 0) {
            ++rec->refCount;
        }
        c.refCount = static_cast<ULONG>(rec->refCount);
    }
    Append(c);
    return c.refCount;
}

ULONG ReleaseOf(const Handle& h) {
    Guard guard;
    Call c = Begin(Method::Release, &h);
    if (ObjectRecord* rec = RecordOf(h)) {
        ++rec->releases;
        // The first test keeps the count from going below 0: a Release after the last one raises
        // releases but not releaseOrder. As AddRefOf and QueryInterfaceOf do not raise a count of
        // 0 either, an object gets past this line at most once, and releaseOrder needs no more
        // entries than there are objects.
        if (rec->refCount > 0 && --rec->refCount == 0) {
            rec->releaseIndex = world->releaseCount;
            world->releaseOrder[world->releaseCount++] = h.row;
        }
        c.refCount = static_cast<ULONG>(rec->refCount);
    }
    Append(c);
    return c.refCount;
}

HRESULT QueryInterfaceOf(const Handle& h, IUnknown* self, REFIID riid, void** out,
                         std::initializer_list<const IID*> own) {
    Guard guard;
    Call c = Begin(Method::QueryInterface, &h);
    c.guid = riid;
    c.out = Address(out);
    ObjectRecord* rec = RecordOf(h);
    Outcome o = rec ? TakeScripted(Method::QueryInterface, {c.self}) : Outcome{};
    bool known = IsEqualGUID(riid, IID_IUnknown);
    for (const IID* iid : own) {
        known = known || IsEqualGUID(riid, *iid);
    }
    // The order matters because rec and out are used below: a success here means that both are
    // non-null. A queued success code cannot make an unknown interface succeed.
    HRESULT natural = !rec ? E_UNEXPECTED : !out ? E_POINTER : known ? S_OK : E_NOINTERFACE;
    // COM callers expect a null pointer after a failed query, so it is cleared before the outcome
    // is looked at, queued failures included.
    if (out) {
        *out = nullptr;
    }
    if (o.Proceeds() && SUCCEEDED(natural)) {
        *out = self;
        // References gained by a query are counted apart from those of AddRef, so that a report
        // can tell the two apart. On a dead object the query is counted but refCount stays 0.
        ++rec->queryRefs;
        if (rec->refCount > 0) {
            ++rec->refCount;
        }
    }
    c.result = Resolve(o, natural);
    Append(c);
    return c.result;
}

// Copies the values behind the caller's pointers during the call, because the program may reuse or
// free those buffers afterwards. The addresses are kept beside them for the log. A null effect
// gives a zeroed copy with present false, which is how the checks recognise it.
EffectCopy CopyEffect(LPCDIEFFECT e) {
    EffectCopy x{};
    if (e == nullptr) {
        return x;
    }
    x.present = true;
    x.dwSize = e->dwSize;
    x.dwFlags = e->dwFlags;
    x.dwDuration = e->dwDuration;
    x.dwSamplePeriod = e->dwSamplePeriod;
    x.dwGain = e->dwGain;
    x.dwTriggerButton = e->dwTriggerButton;
    x.dwTriggerRepeatInterval = e->dwTriggerRepeatInterval;
    x.cAxes = e->cAxes;
    x.rgdwAxes = Address(e->rgdwAxes);
    x.rglDirection = Address(e->rglDirection);
    x.lpEnvelope = Address(e->lpEnvelope);
    x.cbTypeSpecificParams = e->cbTypeSpecificParams;
    x.lpvTypeSpecificParams = Address(e->lpvTypeSpecificParams);
    // The shorter DIEFFECT_DX5 ends before dwStartDelay, so reading the field there would run past
    // the caller's structure. The copy then keeps 0.
    if (e->dwSize >= sizeof(DIEFFECT)) {
        x.dwStartDelay = e->dwStartDelay;
    }
    if (e->rgdwAxes) {
        std::memcpy(x.axes, e->rgdwAxes, sizeof(x.axes));
    }
    if (e->rglDirection) {
        std::memcpy(x.direction, e->rglDirection, sizeof(x.direction));
    }
    if (e->lpEnvelope) {
        x.hasEnvelope = true;
        x.envelope = *e->lpEnvelope;
    }
    // The block carries no type tag, so its size decides: 24 bytes are one DICONDITION, 48 are
    // two, 16 are a DIPERIODIC. For another size, such as the 4 bytes of a constant force, just
    // the size and address are kept.
    DWORD cb = e->cbTypeSpecificParams;
    if (e->lpvTypeSpecificParams && (cb == sizeof(DICONDITION) || cb == 2 * sizeof(DICONDITION))) {
        x.conditionCount = static_cast<int32_t>(cb / sizeof(DICONDITION));
        std::memcpy(x.conditions, e->lpvTypeSpecificParams, cb);
    }
    if (e->lpvTypeSpecificParams && cb == sizeof(DIPERIODIC)) {
        x.hasPeriodic = true;
        std::memcpy(&x.periodic, e->lpvTypeSpecificParams, cb);
    }
    return x;
}

bool EffectSizeValid(const EffectCopy& e) {
    return e.dwSize == sizeof(DIEFFECT) || e.dwSize == sizeof(DIEFFECT_DX5);
}

bool IsCondition(EffectKind kind) {
    return kind == EffectKind::Spring || kind == EffectKind::Damper ||
           kind == EffectKind::Inertia || kind == EffectKind::Friction;
}

// A condition effect takes one condition per axis, as DirectInput checks it: a block of two for
// one axis, or an effect on no axis, is an invalid parameter.
bool ConditionBlockValid(EffectKind kind, DWORD axes, DWORD blockSize) {
    // Effects that are not conditions pass with a block of whatever size. Zero axes need their own
    // test, because an empty block would otherwise match 0 * 24 bytes. Two axes need exactly 48
    // bytes.
    return !IsCondition(kind) || (axes > 0 && blockSize == axes * sizeof(DICONDITION));
}

// A direction has a coordinate for each of the effect's axes. Polar coordinates name one between
// two axes, so DirectInput takes them for a two-axis effect only, as Wine's layer does.
bool DirectionValid(const EffectCopy& e, DWORD axes) {
    // SetParameters passes the axis count the effect will have, so the first test can fail there.
    // CreateEffect passes the structure's own cAxes, which leaves the polar rule as the one that
    // can refuse it.
    return e.cAxes == axes && (!(e.dwFlags & DIEFF_POLAR) || axes == 2);
}

// Applies the parts of a SetParameters that its flags name to the parameters in force.
void MergeEffect(EffectCopy& now, const EffectCopy& in, DWORD flags) {
    // SetParameters calls this after its checks have passed. Fields whose flag is absent keep
    // their value, so the record shows the sum of the calls so far and not just the last one.
    // DIEP_START changes no parameter and is handled by the caller.
    now.present = true;
    now.dwSize = in.dwSize;
    if (flags & (DIEP_AXES | DIEP_DIRECTION | DIEP_TRIGGERBUTTON)) {
        now.dwFlags = in.dwFlags;
    }
    if (flags & DIEP_DURATION) {
        now.dwDuration = in.dwDuration;
    }
    if (flags & DIEP_SAMPLEPERIOD) {
        now.dwSamplePeriod = in.dwSamplePeriod;
    }
    if (flags & DIEP_GAIN) {
        now.dwGain = in.dwGain;
    }
    if (flags & DIEP_TRIGGERBUTTON) {
        now.dwTriggerButton = in.dwTriggerButton;
    }
    if (flags & DIEP_TRIGGERREPEATINTERVAL) {
        now.dwTriggerRepeatInterval = in.dwTriggerRepeatInterval;
    }
    if (flags & DIEP_AXES) {
        now.cAxes = in.cAxes;
        now.rgdwAxes = in.rgdwAxes;
        std::memcpy(now.axes, in.axes, sizeof(now.axes));
    }
    if (flags & DIEP_DIRECTION) {
        // This agrees with the axes in force: DirectionValid has already refused a direction whose
        // cAxes differs from the count that this call sets or leaves.
        now.cAxes = in.cAxes;
        now.rglDirection = in.rglDirection;
        std::memcpy(now.direction, in.direction, sizeof(now.direction));
    }
    if (flags & DIEP_ENVELOPE) {
        now.lpEnvelope = in.lpEnvelope;
        now.hasEnvelope = in.hasEnvelope;
        now.envelope = in.envelope;
    }
    if (flags & DIEP_TYPESPECIFICPARAMS) {
        // The whole block is replaced at once. If the new one is not made of conditions,
        // conditionCount drops to 0, so that old conditions are not reported beside the new data.
        now.cbTypeSpecificParams = in.cbTypeSpecificParams;
        now.lpvTypeSpecificParams = in.lpvTypeSpecificParams;
        now.conditionCount = in.conditionCount;
        std::memcpy(now.conditions, in.conditions, sizeof(now.conditions));
        now.hasPeriodic = in.hasPeriodic;
        now.periodic = in.periodic;
    }
    if (flags & DIEP_STARTDELAY) {
        now.dwStartDelay = in.dwStartDelay;
    }
}

DIDEVICEINSTANCEW InstanceOf(const DeviceScript& d) {
    DIDEVICEINSTANCEW inst{};
    inst.dwSize = sizeof(inst);
    inst.guidInstance = d.guidInstance;
    inst.guidProduct = d.guidProduct;
    inst.dwDevType = d.devType;
    // The full array is copied instead of a string, because a name of exactly MAX_PATH units has
    // no terminator and a string copy would run on past its end.
    std::memcpy(inst.tszInstanceName, d.instanceName, sizeof(inst.tszInstanceName));
    std::memcpy(inst.tszProductName, d.productName, sizeof(inst.tszProductName));
    inst.guidFFDriver = d.guidFFDriver;
    inst.wUsagePage = 0x01; // generic desktop
    inst.wUsage = 0x04;     // joystick
    return inst;
}

DIDEVICEOBJECTINSTANCEW AxisOf(const DeviceScript& d, int i) {
    static const GUID* const types[] = {&GUID_XAxis,  &GUID_YAxis,  &GUID_ZAxis,  &GUID_RxAxis,
                                        &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider, &GUID_Slider};
    static const wchar_t* const names[] = {L"X Axis",     L"Y Axis",     L"Z Axis", L"X Rotation",
                                           L"Y Rotation", L"Z Rotation", L"Slider", L"Dial"};
    DIDEVICEOBJECTINSTANCEW o{};
    o.dwSize = sizeof(o);
    if (i < 8) {
        o.guidType = *types[i];
        // The first eight axes follow one another as LONGs at the start of DIJOYSTATE2. Axis 1 is
        // at offset 4, and axis 6 at offset 24, which is rglSlider[0].
        o.dwOfs = static_cast<DWORD>(i * sizeof(LONG));
        wcscpy(o.tszName, names[i]);
    } else {
        // Past the eight plain axes, DIJOYSTATE2 has room in its velocity block.
        o.guidType = GUID_Unknown;
        o.dwOfs = static_cast<DWORD>(offsetof(DIJOYSTATE2, lVX) + (i - 8) * sizeof(LONG));
        wcscpy(o.tszName, L"Axis 00");
        // The two digits of the placeholder are overwritten in place, so axis 12 becomes "Axis 12"
        // and axis 9 becomes "Axis 09". This holds for indexes below 100.
        o.tszName[5] = static_cast<wchar_t>(L'0' + i / 10);
        o.tszName[6] = static_cast<wchar_t>(L'0' + i % 10);
    }
    // The axis index becomes the instance number in the object's identifier, above the type byte:
    // axis 1 gets 0x102. That keeps identifiers of the same device distinct.
    o.dwType = DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(i);
    o.dwFlags = d.actuator[i] ? DIDOI_FFACTUATOR : 0;
    if (d.actuator[i]) {
        o.dwFFMaxForce = DI_FFNOMINALMAX;
        o.dwFFForceResolution = 1;
    }
    o.wUsagePage = 0x01;
    o.wUsage = static_cast<WORD>(i < 8 ? 0x30 + i : 0);
    return o;
}

// One valid choice from each pair: exclusive or not, foreground or background.
bool CooperativeFlagsValid(DWORD flags) {
    // Naming both flags of a pair is refused just like naming neither. 0x9 (exclusive, background)
    // passes; 0x1 fails because it chooses neither foreground nor background. Other bits are not
    // looked at.
    bool exclusive = flags & DISCL_EXCLUSIVE, nonexclusive = flags & DISCL_NONEXCLUSIVE;
    bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
    return exclusive != nonexclusive && foreground != background;
}

// The COM face of an effect record. It holds no state besides the handle: parameters and playing
// live in world->objects, where the Run bodies change them under the Guard. Methods that go
// through Unused are logged and leave the record's parameters and playing as they were.
class FakeEffect final : public IDirectInputEffect {
public:
    // Set by Bind when CreateEffect hands this wrapper out. Until then its row is -1 and calls on
    // it count as stale.
    Handle h;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return QueryInterfaceOf(h, this, riid, out, {&IID_IDirectInputEffect});
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return AddRefOf(h);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        return ReleaseOf(h);
    }
    HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE hinst, DWORD version, REFGUID guid) override {
        return Unused(h, Method::Initialize, [&](Call& c) {
            c.hinst = Address(hinst);
            c.version = version;
            c.guid = guid;
        });
    }
    HRESULT STDMETHODCALLTYPE GetEffectGuid(LPGUID) override {
        return Unused(h, Method::GetEffectGuid);
    }
    HRESULT STDMETHODCALLTYPE GetParameters(LPDIEFFECT, DWORD flags) override {
        return Unused(h, Method::GetParameters, [&](Call& c) { c.flags = flags; });
    }
    HRESULT STDMETHODCALLTYPE SetParameters(LPCDIEFFECT effect, DWORD flags) override {
        // Copied once, ahead of Run, so that the log entry, the check and the merge work on the
        // same values.
        EffectCopy copy = CopyEffect(effect);
        return Run(
            h, Method::SetParameters,
            [&](Call& c) {
                c.effect = copy;
                c.flags = flags;
            },
            [&] {
                const ObjectRecord& rec = world->objects[h.row];
                const bool blockValid = !(flags & DIEP_TYPESPECIFICPARAMS) ||
                                        ConditionBlockValid(rec.id.effectKind, rec.parameters.cAxes,
                                                            copy.cbTypeSpecificParams);
                // A call that changes axes and direction together is measured against its new axis
                // count, one that changes the direction alone against the count in force. With two
                // axes in force, a lone direction with cAxes 1 is refused.
                const DWORD axes = flags & DIEP_AXES ? copy.cAxes : rec.parameters.cAxes;
                const bool directionValid = !(flags & DIEP_DIRECTION) || DirectionValid(copy, axes);
                return copy.present && EffectSizeValid(copy) && blockValid && directionValid
                           ? DI_OK
                           : DIERR_INVALIDPARAM;
            },
            [&](ObjectRecord& rec) {
                MergeEffect(rec.parameters, copy, flags);
                // Without this flag playing keeps its value, so changing a stopped effect does not
                // start it and changing a playing one does not stop it.
                if (flags & DIEP_START) {
                    rec.playing = true;
                }
            });
    }
    HRESULT STDMETHODCALLTYPE Start(DWORD iterations, DWORD flags) override {
        // The iteration count is logged but not acted on: playing does not end by itself after the
        // effect's duration.
        return Run(
            h, Method::Start,
            [&](Call& c) {
                c.iterations = iterations;
                c.flags = flags;
            },
            [] { return DI_OK; }, [](ObjectRecord& rec) { rec.playing = true; });
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        return Run(
            h, Method::Stop, [](Call&) {}, [] { return DI_OK; },
            [](ObjectRecord& rec) { rec.playing = false; });
    }
    HRESULT STDMETHODCALLTYPE GetEffectStatus(LPDWORD) override {
        return Unused(h, Method::GetEffectStatus);
    }
    HRESULT STDMETHODCALLTYPE Download() override {
        return Unused(h, Method::Download);
    }
    HRESULT STDMETHODCALLTYPE Unload() override {
        return Unused(h, Method::Unload);
    }
    HRESULT STDMETHODCALLTYPE Escape(LPDIEFFESCAPE) override {
        return Unused(h, Method::Escape);
    }
};

class FakeDevice final : public IDirectInputDevice8W {
public:
    Handle h;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        // The older device interfaces are answered with the same pointer. This works because the
        // method table of IDirectInputDevice8W begins with theirs, in the same order.
        return QueryInterfaceOf(h, this, riid, out,
                                {&IID_IDirectInputDevice8W, &IID_IDirectInputDevice7W,
                                 &IID_IDirectInputDevice2W, &IID_IDirectInputDeviceW});
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return AddRefOf(h);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        return ReleaseOf(h);
    }
    HRESULT STDMETHODCALLTYPE GetCapabilities(LPDIDEVCAPS) override {
        return Unused(h, Method::GetCapabilities);
    }
    HRESULT STDMETHODCALLTYPE EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKW callback, LPVOID context,
                                          DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetProperty(REFGUID property, LPDIPROPHEADER header) override {
        return Unused(h, Method::GetProperty, [&](Call& c) {
            RecordProperty(c, property, header);
            c.hasPropDword = false; // an out value: nothing to read yet
        });
    }
    HRESULT STDMETHODCALLTYPE SetProperty(REFGUID property, LPCDIPROPHEADER header) override {
        // The body that Run calls receives the object record but not the log entry, so the
        // property is decoded into a spare Call here for the body to read.
        Call probe{};
        RecordProperty(probe, property, header);
        return Run(
            h, Method::SetProperty, [&](Call& c) { RecordProperty(c, property, header); },
            [&] {
                bool ok = header && header->dwHeaderSize == sizeof(DIPROPHEADER);
                return ok ? DI_OK : DIERR_INVALIDPARAM;
            },
            [&](ObjectRecord& rec) {
                // Predefined properties are told apart by the address of the reference, not by
                // GUID contents, because DIPROP_AUTOCENTER is a small number made into a reference
                // and there is no GUID to read behind it.
                if (probe.property == Address(&DIPROP_AUTOCENTER) && probe.hasPropDword) {
                    rec.autocenterSet = true;
                    rec.autocenter = probe.propDword;
                }
            });
    }
    HRESULT STDMETHODCALLTYPE Acquire() override {
        // An acquired device stays so and says that nothing changed, as DirectInput's do.
        return Run(
            h, Method::Acquire, [](Call&) {},
            [&] { return world->objects[h.row].acquired ? DI_NOEFFECT : DI_OK; },
            [](ObjectRecord& rec) { rec.acquired = true; });
    }
    HRESULT STDMETHODCALLTYPE Unacquire() override {
        return Run(
            h, Method::Unacquire, [](Call&) {}, [] { return DI_OK; },
            [](ObjectRecord& rec) { rec.acquired = false; });
    }
    HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD size, LPVOID data) override {
        return Run(
            h, Method::GetDeviceState, [&](Call& c) { c.size = size; },
            [&] { return size == sizeof(DIJOYSTATE2) && data ? DI_OK : DIERR_INVALIDPARAM; },
            [&](ObjectRecord& rec) {
                // The state belongs to the device and not to the object, so two objects made for
                // one device read the same values.
                std::memcpy(data, &world->devices[rec.id.device].state, sizeof(DIJOYSTATE2));
            });
    }
    HRESULT STDMETHODCALLTYPE GetDeviceData(DWORD size, LPDIDEVICEOBJECTDATA, LPDWORD,
                                            DWORD flags) override {
        return Unused(h, Method::GetDeviceData, [&](Call& c) {
            c.size = size;
            c.flags = flags;
        });
    }
    HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT format) override {
        // The format's address and data size are noted for later inspection. Its object table is
        // not read, and it does not change what GetDeviceState copies out.
        return Run(
            h, Method::SetDataFormat,
            [&](Call& c) {
                c.dataFormat = Address(format);
                c.formatDataSize = format ? format->dwDataSize : 0;
            },
            [&] { return format ? DI_OK : DIERR_INVALIDPARAM; },
            [&](ObjectRecord& rec) { rec.dataFormat = Address(format); });
    }
    HRESULT STDMETHODCALLTYPE SetEventNotification(HANDLE event) override {
        // The log entry has no field of its own for an event, so the handle is found in hwnd.
        return Unused(h, Method::SetEventNotification, [&](Call& c) { c.hwnd = Address(event); });
    }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hwnd, DWORD flags) override {
        return Run(
            h, Method::SetCooperativeLevel,
            [&](Call& c) {
                c.hwnd = Address(hwnd);
                c.flags = flags;
            },
            [&] { return CooperativeFlagsValid(flags) ? DI_OK : DIERR_INVALIDPARAM; },
            [&](ObjectRecord& rec) {
                rec.hwnd = Address(hwnd);
                rec.cooperativeFlags = flags;
            });
    }
    HRESULT STDMETHODCALLTYPE GetObjectInfo(LPDIDEVICEOBJECTINSTANCEW, DWORD object,
                                            DWORD how) override {
        return Unused(h, Method::GetObjectInfo, [&](Call& c) {
            // The object's offset or identifier is logged in size, and the way to interpret it in
            // flags.
            c.size = object;
            c.flags = how;
        });
    }
    HRESULT STDMETHODCALLTYPE GetDeviceInfo(LPDIDEVICEINSTANCEW) override {
        return Unused(h, Method::GetDeviceInfo);
    }
    HRESULT STDMETHODCALLTYPE RunControlPanel(HWND owner, DWORD flags) override {
        return Unused(h, Method::RunControlPanel, [&](Call& c) {
            c.hwnd = Address(owner);
            c.flags = flags;
        });
    }
    HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE hinst, DWORD version, REFGUID guid) override {
        return Unused(h, Method::Initialize, [&](Call& c) {
            c.hinst = Address(hinst);
            c.version = version;
            c.guid = guid;
        });
    }
    HRESULT STDMETHODCALLTYPE CreateEffect(REFGUID type, LPCDIEFFECT effect,
                                           LPDIRECTINPUTEFFECT* out, LPUNKNOWN outer) override;
    HRESULT STDMETHODCALLTYPE EnumEffects(LPDIENUMEFFECTSCALLBACKW callback, LPVOID context,
                                          DWORD type) override {
        return Unused(h, Method::EnumEffects, [&](Call& c) {
            c.callback = Address(reinterpret_cast<void*>(callback));
            c.context = Address(context);
            c.flags = type;
        });
    }
    HRESULT STDMETHODCALLTYPE GetEffectInfo(LPDIEFFECTINFOW, REFGUID type) override {
        return Unused(h, Method::GetEffectInfo, [&](Call& c) { c.guid = type; });
    }
    HRESULT STDMETHODCALLTYPE GetForceFeedbackState(LPDWORD) override {
        return Unused(h, Method::GetForceFeedbackState);
    }
    HRESULT STDMETHODCALLTYPE SendForceFeedbackCommand(DWORD flags) override {
        return Unused(h, Method::SendForceFeedbackCommand, [&](Call& c) { c.flags = flags; });
    }
    HRESULT STDMETHODCALLTYPE EnumCreatedEffectObjects(
        LPDIENUMCREATEDEFFECTOBJECTSCALLBACK callback, LPVOID context, DWORD flags) override {
        return Unused(h, Method::EnumCreatedEffectObjects, [&](Call& c) {
            c.callback = Address(reinterpret_cast<void*>(callback));
            c.context = Address(context);
            c.flags = flags;
        });
    }
    HRESULT STDMETHODCALLTYPE Escape(LPDIEFFESCAPE) override {
        return Unused(h, Method::Escape);
    }
    HRESULT STDMETHODCALLTYPE Poll() override {
        return Run(
            h, Method::Poll, [](Call&) {}, [] { return DI_OK; }, [](ObjectRecord&) {});
    }
    HRESULT STDMETHODCALLTYPE SendDeviceData(DWORD size, LPCDIDEVICEOBJECTDATA, LPDWORD,
                                             DWORD flags) override {
        return Unused(h, Method::SendDeviceData, [&](Call& c) {
            c.size = size;
            c.flags = flags;
        });
    }
    HRESULT STDMETHODCALLTYPE EnumEffectsInFile(LPCWSTR, LPDIENUMEFFECTSINFILECALLBACK callback,
                                                LPVOID context, DWORD flags) override {
        return Unused(h, Method::EnumEffectsInFile, [&](Call& c) {
            c.callback = Address(reinterpret_cast<void*>(callback));
            c.context = Address(context);
            c.flags = flags;
        });
    }
    HRESULT STDMETHODCALLTYPE WriteEffectToFile(LPCWSTR, DWORD, LPDIFILEEFFECT,
                                                DWORD flags) override {
        return Unused(h, Method::WriteEffectToFile, [&](Call& c) { c.flags = flags; });
    }
    HRESULT STDMETHODCALLTYPE BuildActionMap(LPDIACTIONFORMATW, LPCWSTR, DWORD flags) override {
        return Unused(h, Method::BuildActionMap, [&](Call& c) { c.flags = flags; });
    }
    HRESULT STDMETHODCALLTYPE SetActionMap(LPDIACTIONFORMATW, LPCWSTR, DWORD flags) override {
        return Unused(h, Method::SetActionMap, [&](Call& c) { c.flags = flags; });
    }
    HRESULT STDMETHODCALLTYPE GetImageInfo(LPDIDEVICEIMAGEINFOHEADERW) override {
        return Unused(h, Method::GetImageInfo);
    }

private:
    // rguidProp may be MAKEDIPROP(n), a reference to address n: only its address is safe.
    static void RecordProperty(Call& c, REFGUID property, LPCDIPROPHEADER header) {
        c.property = Address(&property);
        if (c.property >= FirstRealAddress) {
            c.guid = property;
        }
        if (header) {
            c.hasPropHeader = true;
            c.propHeader = *header;
            // dwData lies behind the header, so it is read only when the header's own dwSize says
            // that a whole DIPROPDWORD is there. Otherwise hasPropDword stays false and
            // SetProperty leaves the recorded autocenter alone.
            if (header->dwSize == sizeof(DIPROPDWORD)) {
                c.hasPropDword = true;
                c.propDword = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
            }
        }
    }
};

class FakeDirectInput final : public IDirectInput8W {
public:
    Handle h;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return QueryInterfaceOf(h, this, riid, out, {&IID_IDirectInput8W});
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return AddRefOf(h);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        return ReleaseOf(h);
    }
    HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8W* out,
                                           LPUNKNOWN outer) override;
    HRESULT STDMETHODCALLTYPE EnumDevices(DWORD devClass, LPDIENUMDEVICESCALLBACKW callback,
                                          LPVOID context, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetDeviceStatus(REFGUID instance) override {
        return Unused(h, Method::GetDeviceStatus, [&](Call& c) { c.guid = instance; });
    }
    HRESULT STDMETHODCALLTYPE RunControlPanel(HWND owner, DWORD flags) override {
        return Unused(h, Method::RunControlPanel, [&](Call& c) {
            c.hwnd = Address(owner);
            c.flags = flags;
        });
    }
    HRESULT STDMETHODCALLTYPE Initialize(HINSTANCE hinst, DWORD version) override {
        return Unused(h, Method::Initialize, [&](Call& c) {
            c.hinst = Address(hinst);
            c.version = version;
        });
    }
    HRESULT STDMETHODCALLTYPE FindDevice(REFGUID type, LPCWSTR, LPGUID) override {
        return Unused(h, Method::FindDevice, [&](Call& c) { c.guid = type; });
    }
    HRESULT STDMETHODCALLTYPE EnumDevicesBySemantics(LPCWSTR, LPDIACTIONFORMATW,
                                                     LPDIENUMDEVICESBYSEMANTICSCBW callback,
                                                     LPVOID context, DWORD flags) override {
        return Unused(h, Method::EnumDevicesBySemantics, [&](Call& c) {
            c.callback = Address(reinterpret_cast<void*>(callback));
            c.context = Address(context);
            c.flags = flags;
        });
    }
    HRESULT STDMETHODCALLTYPE ConfigureDevices(LPDICONFIGUREDEVICESCALLBACK callback,
                                               LPDICONFIGUREDEVICESPARAMSW, DWORD flags,
                                               LPVOID context) override {
        return Unused(h, Method::ConfigureDevices, [&](Call& c) {
            c.callback = Address(reinterpret_cast<void*>(callback));
            c.context = Address(context);
            c.flags = flags;
        });
    }
};

// One wrapper per object row, never freed: a call after the final Release still lands on a
// live C++ object, so it can be flagged instead of crashing.
FakeDirectInput rootWrappers[MaxObjects];
// The three tables share the row numbers of world->objects, so a row needs just the one wrapper
// that fits its kind. Sizing each table for MaxObjects means that a row from NewObject fits
// whichever kind was asked for.
FakeDevice deviceWrappers[MaxObjects];
FakeEffect effectWrappers[MaxObjects];

Handle Bind(int row) {
    // Stamping the current generation is what makes the wrapper valid. A create call has to do
    // this before the program can use the pointer, or the first call on it would count as stale.
    return {static_cast<int16_t>(row), world->generation};
}

HRESULT FakeDevice::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKW callback, LPVOID context,
                                DWORD flags) {
    Guard guard;
    Call c = Begin(Method::EnumObjects, &h);
    c.callback = Address(reinterpret_cast<void*>(callback));
    c.context = Address(context);
    c.flags = flags;
    ObjectRecord* rec = RecordOf(h);
    Outcome o = rec ? TakeScripted(Method::EnumObjects, {c.self}) : Outcome{};
    HRESULT natural = !rec ? E_UNEXPECTED : callback ? DI_OK : DIERR_INVALIDPARAM;
    // The result is settled and logged before the first callback. A callback that stops the
    // listing therefore does not change it.
    c.result = Resolve(o, natural);
    Append(c);
    if (!o.Proceeds() || FAILED(natural)) {
        return c.result;
    }
    // Copied out while the lock is held, so the loop does not depend on rec once callbacks have
    // run.
    int device = rec->id.device;
    BYTE types = DIDFT_GETTYPE(flags);
    // DIDFT_ALL is zero and cannot be tested as a bit, so it is compared by value. The devices
    // here list axes and nothing else: a request for buttons alone succeeds without a callback.
    bool axes = types == DIDFT_ALL || (types & DIDFT_ABSAXIS);
    for (int i = 0; axes && i < world->devices[device].axisCount; ++i) {
        // Looked up again on each pass, since the previous callback ran without the lock and may
        // have changed the script. The program gets a local copy, so it holds no pointer into the
        // world.
        const DeviceScript& d = world->devices[device];
        if ((flags & DIDFT_FFACTUATOR) && !d.actuator[i]) {
            continue;
        }
        DIDEVICEOBJECTINSTANCEW object = AxisOf(d, i);
        // The callback may call back into the double, so the lock is not held across it.
        guard.Unlock();
        BOOL more = callback(&object, context);
        guard.Relock();
        if (more == DIENUM_STOP) {
            break;
        }
    }
    return c.result;
}

HRESULT FakeDevice::CreateEffect(REFGUID type, LPCDIEFFECT effect, LPDIRECTINPUTEFFECT* out,
                                 LPUNKNOWN outer) {
    Guard guard;
    Call c = Begin(Method::CreateEffect, &h);
    c.guid = type;
    c.effect = CopyEffect(effect);
    c.out = Address(out);
    c.outer = Address(outer);
    ObjectRecord* rec = RecordOf(h);
    int device = rec ? rec->id.device : -1;
    // Both names go into one lookup, so the age of the entry decides and not how exact it is. With
    // a result queued for Device(1) first and one for Effect(0) second, the first create call on
    // device 1 takes the older.
    Outcome o = rec ? TakeScripted(Method::CreateEffect,
                                   {WouldMake(ObjectKind::Effect, device, type), c.self})
                    : Outcome{};
    HRESULT natural = DI_OK;
    // The first failure stands. A missing record is ruled out first because the later tests use
    // rec and the device index taken from it.
    if (!rec) {
        natural = E_UNEXPECTED;
    } else if (!out) {
        natural = E_POINTER;
    } else if (outer) {
        natural = DIERR_NOAGGREGATION;
    } else if (const HRESULT unplugged = UnpluggedResult(Method::CreateEffect, *rec);
               FAILED(unplugged)) {
        natural = unplugged;
    } else if (IsZero(world->devices[device].guidFFDriver)) {
        natural = DIERR_UNSUPPORTED;
    } else if (KindOf(type) == EffectKind::Other) {
        natural = DIERR_DEVICENOTREG;
    } else if (c.effect.present &&
               (!EffectSizeValid(c.effect) ||
                !ConditionBlockValid(KindOf(type), c.effect.cAxes, c.effect.cbTypeSpecificParams) ||
                !DirectionValid(c.effect, c.effect.cAxes))) {
        natural = DIERR_INVALIDPARAM;
    }
    // Cleared on each path that has a pointer to clear, so after a failure or a queued null object
    // the program does not see an old value.
    if (out) {
        *out = nullptr;
    }
    if (o.Proceeds() && SUCCEEDED(natural) && !o.noObject) {
        int row = NewObject(ObjectKind::Effect, device, type, h.row);
        if (row < 0) {
            // Written to natural and not straight to the result, so that Resolve lets it override
            // a queued success code.
            natural = DIERR_OUTOFMEMORY;
        } else {
            // CreateEffect accepts a null effect. The parameters then start with present false,
            // and the first successful SetParameters sets it.
            world->objects[row].parameters = c.effect;
            effectWrappers[row].h = Bind(row);
            *out = &effectWrappers[row];
            c.created = world->objects[row].id;
        }
    }
    c.result = Resolve(o, natural);
    Append(c);
    return c.result;
}

HRESULT FakeDirectInput::CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8W* out,
                                      LPUNKNOWN outer) {
    Guard guard;
    Call c = Begin(Method::CreateDevice, &h);
    c.guid = instance;
    c.out = Address(out);
    c.outer = Address(outer);
    ObjectRecord* rec = RecordOf(h);
    // The qualification is needed: inside this class a plain FindDevice would find the COM method
    // of that name. A GUID that no device has gives a negative index, which is tested before it is
    // used below.
    int device = core::FindDevice(instance);
    Outcome o =
        rec ? TakeScripted(Method::CreateDevice, {WouldMake(ObjectKind::Device, device), c.self})
            : Outcome{};
    HRESULT natural = !rec                                             ? E_UNEXPECTED
                      : !out                                           ? E_POINTER
                      : outer                                          ? DIERR_NOAGGREGATION
                      : device < 0 || world->devices[device].unplugged ? DIERR_DEVICENOTREG
                                                                       : DI_OK;
    if (out) {
        *out = nullptr;
    }
    // With a queued null object this step is skipped while natural stays DI_OK. The program then
    // gets a success code with a null pointer, and the log entry's created stays NoObject.
    if (o.Proceeds() && SUCCEEDED(natural) && !o.noObject) {
        int row = NewObject(ObjectKind::Device, device, GUID{}, h.row);
        if (row < 0) {
            natural = DIERR_OUTOFMEMORY;
        } else {
            deviceWrappers[row].h = Bind(row);
            *out = &deviceWrappers[row];
            c.created = world->objects[row].id;
        }
    }
    c.result = Resolve(o, natural);
    Append(c);
    return c.result;
}

bool ClassMatches(DWORD devClass, DWORD devType) {
    // The low byte holds the device type; the subtype above it must not take part in the
    // comparison. A devClass that is neither of the two groups below has to equal this type
    // exactly.
    BYTE type = LOBYTE(devType);
    if (devClass == DI8DEVCLASS_ALL) {
        return true;
    }
    if (devClass == DI8DEVCLASS_GAMECTRL) {
        return type >= DI8DEVTYPE_JOYSTICK && type <= DI8DEVTYPE_1STPERSON;
    }
    return devClass == type;
}

HRESULT FakeDirectInput::EnumDevices(DWORD devClass, LPDIENUMDEVICESCALLBACKW callback,
                                     LPVOID context, DWORD flags) {
    Guard guard;
    Call c = Begin(Method::EnumDevices, &h);
    c.devClass = devClass;
    c.callback = Address(reinterpret_cast<void*>(callback));
    c.context = Address(context);
    c.flags = flags;
    ObjectRecord* rec = RecordOf(h);
    Outcome o = rec ? TakeScripted(Method::EnumDevices, {c.self}) : Outcome{};
    HRESULT natural = !rec ? E_UNEXPECTED : callback ? DI_OK : DIERR_INVALIDPARAM;
    c.result = Resolve(o, natural);
    // Logged before the callbacks, so that calls made inside them come after it.
    Append(c);
    if (!o.Proceeds() || FAILED(natural)) {
        return c.result;
    }
    // The devices named in the listing order first, then the others.
    int order[MaxDevices];
    int listed = 0;
    for (int i = 0; i < world->listOrderCount; ++i) {
        // The order may name devices that have not been added. They are skipped, because the loop
        // below uses these numbers as indexes into world->devices.
        if (world->listOrder[i] < world->deviceCount) {
            order[listed++] = world->listOrder[i];
        }
    }
    for (int k = 0; k < world->deviceCount; ++k) {
        // Adds each device that is not in the list yet. With three devices and the order {2, 0},
        // the list goes from 2, 0 to 2, 0, 1. It is complete before the first callback, so later
        // changes to the order do not affect this listing.
        if (std::find(order, order + listed, k) == order + listed) {
            order[listed++] = k;
        }
    }
    for (int i = 0; i < listed; ++i) {
        const int k = order[i];
        const DeviceScript& d = world->devices[k];
        if (!ClassMatches(devClass, d.devType) ||
            ((flags & DIEDFL_FORCEFEEDBACK) && IsZero(d.guidFFDriver)) ||
            ((flags & DIEDFL_ATTACHEDONLY) && d.unplugged)) {
            continue;
        }
        // Built as a local copy while the lock is still held, so the callback reads a stable
        // structure even if the script changes meanwhile. The program must copy what it wants to
        // keep.
        DIDEVICEINSTANCEW instance = InstanceOf(d);
        guard.Unlock();
        BOOL more = callback(&instance, context);
        guard.Relock();
        if (more == DIENUM_STOP) {
            break;
        }
    }
    return c.result;
}

} // namespace
} // namespace fakedi

extern "C" HRESULT WINAPI DirectInput8Create(HINSTANCE hinst, DWORD version, REFIID riid,
                                             LPVOID* out, LPUNKNOWN outer) {
    using namespace fakedi;
    using namespace fakedi::core;
    Guard guard;
    // There is no object to call yet, so the entry's self stays NoObject and the stale and
    // released checks do not apply.
    Call c = Begin(Method::DirectInput8Create, nullptr);
    c.hinst = Address(hinst);
    c.version = version;
    c.guid = riid;
    c.out = Address(out);
    c.outer = Address(outer);
    // The root that would be made is the only thing a target can name here. It has no device,
    // hence -1.
    Outcome o = TakeScripted(Method::DirectInput8Create, {WouldMake(ObjectKind::Root, -1)});
    HRESULT natural = DI_OK;
    // The first failure stands, so a wrong interface is reported before a wrong version, and both
    // before aggregation. Only 0x0800 passes the version tests: 0x0700 counts as too old, 0x0900
    // as too new.
    if (!out) {
        natural = E_POINTER;
    } else if (!IsEqualGUID(riid, IID_IDirectInput8W) && !IsEqualGUID(riid, IID_IUnknown)) {
        natural = DIERR_NOINTERFACE;
    } else if (version < 0x0800) {
        natural = DIERR_OLDDIRECTINPUTVERSION;
    } else if (version > 0x0800) {
        natural = DIERR_BETADIRECTINPUTVERSION;
    } else if (outer) {
        natural = DIERR_NOAGGREGATION;
    }
    if (out) {
        *out = nullptr;
    }
    if (o.Proceeds() && SUCCEEDED(natural) && !o.noObject) {
        int row = NewObject(ObjectKind::Root, -1, GUID{}, -1);
        if (row < 0) {
            natural = DIERR_OUTOFMEMORY;
        } else {
            // The wrapper is static and may have served an earlier generation, so its handle is
            // replaced before the pointer is handed out.
            rootWrappers[row].h = Bind(row);
            *out = static_cast<IDirectInput8W*>(&rootWrappers[row]);
            c.created = world->objects[row].id;
        }
    }
    c.result = Resolve(o, natural);
    Append(c);
    return c.result;
}
