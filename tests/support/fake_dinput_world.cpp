/*
 * Does the bookkeeping on the shared World: its spin lock, the object table, the defect list, the
 * ring of logged calls, and matching of scripted targets to objects. A caller holds a Guard while
 * it uses the other functions that touch the world, as they take no lock themselves. NewObject
 * fills fresh rows first and then reuses released ones through releaseOrder, while Append and
 * FirstKept share callsDropped to tell which log entries survive.
 */
#include "fake_dinput_world.h"

#include <cstring>

namespace fakedi::core {

Guard::Guard() {
    Relock();
}

Guard::~Guard() {
    // After an early Unlock another thread or process may own the lock, so the destructor must not
    // clear it again.
    if (held_) {
        Unlock();
    }
}

void Guard::Unlock() {
    InterlockedExchange(&world->lock, 0);
    held_ = false;
}

// Not recursive: calling this on a guard that already holds the lock spins forever, since the lock
// word is already 1.
void Guard::Relock() {
    // Sleep(0) rather than a busy spin: the holder may be another process on the same core.
    while (InterlockedCompareExchange(&world->lock, 1, 0) != 0) {
        Sleep(0);
    }
    held_ = true;
}

int64_t Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

EffectKind KindOf(const GUID& type) {
    static const struct {
        const GUID* guid;
        EffectKind kind;
    } kinds[] = {
        {&GUID_ConstantForce, EffectKind::ConstantForce},
        {&GUID_RampForce, EffectKind::RampForce},
        {&GUID_Square, EffectKind::Square},
        {&GUID_Sine, EffectKind::Sine},
        {&GUID_Triangle, EffectKind::Triangle},
        {&GUID_SawtoothUp, EffectKind::SawtoothUp},
        {&GUID_SawtoothDown, EffectKind::SawtoothDown},
        {&GUID_Spring, EffectKind::Spring},
        {&GUID_Damper, EffectKind::Damper},
        {&GUID_Inertia, EffectKind::Inertia},
        {&GUID_Friction, EffectKind::Friction},
        {&GUID_CustomForce, EffectKind::CustomForce},
    };
    for (const auto& k : kinds) {
        if (IsEqualGUID(type, *k.guid)) {
            return k.kind;
        }
    }
    return EffectKind::Other;
}

bool IsZero(const GUID& guid) {
    static const GUID zero{};
    return std::memcmp(&guid, &zero, sizeof(GUID)) == 0;
}

int FindDevice(const GUID& instance) {
    for (int k = 0; k < world->deviceCount; ++k) {
        if (IsEqualGUID(instance, world->devices[k].guidInstance)) {
            return k;
        }
    }
    return -1;
}

ObjectId NoObject() {
    ObjectId id{};
    id.kind = ObjectKind::None;
    // Zero is a valid index, so a zeroed id would point at row 0; -1 marks none.
    id.row = id.device = id.effect = -1;
    return id;
}

namespace {

// Takes the row released longest ago out of the release order, for a new object; -1 when
// every row holds a live object.
int RecycledRow() {
    if (world->releaseCount == 0) {
        return -1;
    }
    const int row = world->releaseOrder[0];
    --world->releaseCount;
    // Closes the gap at the front. With order 5, 2, 9, row 5 is returned, the order becomes 2, 9,
    // and their releaseIndex values drop from 1 and 2 to 0 and 1.
    for (int i = 0; i < world->releaseCount; ++i) {
        world->releaseOrder[i] = world->releaseOrder[i + 1];
        --world->objects[world->releaseOrder[i]].releaseIndex;
    }
    // The row is about to hold an unrelated object, which surviving children must not take for
    // their parent.
    for (int i = 0; i < world->objectCount; ++i) {
        if (world->objects[i].parent == row) {
            world->objects[i].parent = -1;
        }
    }
    return row;
}

} // namespace

int NewObject(ObjectKind kind, int device, const GUID& effectType, int parent) {
    const int row = world->objectCount < MaxObjects ? world->objectCount++ : RecycledRow();
    if (row < 0) {
        AddDefect(DefectKind::ObjectTableFull, Method::Count, world->nextSeq, NoObject());
        return -1;
    }
    ObjectRecord& rec = world->objects[row];
    rec = ObjectRecord{};
    rec.id = NoObject();
    rec.id.kind = kind;
    rec.id.row = static_cast<int16_t>(row);
    rec.id.device = static_cast<int16_t>(device);
    // Roots and devices are numbered among their like in the table: with two objects for device 0
    // present, the third gets instance 2.
    for (int i = 0; i < world->objectCount; ++i) {
        const ObjectId& other = world->objects[i].id;
        if (i != row && other.kind == kind && other.device == device &&
            kind != ObjectKind::Effect) {
            ++rec.id.instance;
        }
    }
    if (kind == ObjectKind::Effect) {
        // This number keeps growing when rows are reused, so it still identifies one effect.
        rec.id.effect = static_cast<int16_t>(world->effectCount++);
        rec.id.effectType = effectType;
        rec.id.effectKind = KindOf(effectType);
    }
    rec.parent = static_cast<int16_t>(parent);
    rec.refCount = 1;
    rec.releaseIndex = -1;
    return row;
}

void AddDefect(DefectKind kind, Method method, uint32_t seq, const ObjectId& object) {
    if (world->defectCount >= MaxDefects) {
        ++world->defectsDropped;
        return;
    }
    world->defects[world->defectCount++] = {kind, method, seq, object};
}

void Append(const Call& call) {
    // At callCount 65536 the new call goes to slot 0 over call 0, and callsDropped becomes 1, the
    // new oldest index.
    if (world->callCount >= LogCapacity) {
        ++world->callsDropped;
    }
    world->calls[world->callCount++ % LogCapacity] = call;
}

uint32_t FirstKept() {
    // Every overwritten call came before every kept one.
    return world->callsDropped;
}

const Call& Kept(uint32_t i) {
    return world->calls[i % LogCapacity];
}

bool Matches(const Target& target, const ObjectId& id) {
    switch (target.kind) {
    case TargetKind::Root:
        return id.kind == ObjectKind::Root;
    case TargetKind::Device:
        return id.kind == ObjectKind::Device && id.device == target.device;
    case TargetKind::Effect:
        return id.kind == ObjectKind::Effect && id.effect == target.effect;
    case TargetKind::EffectOn:
        // Compares the GUID because unlisted types all share EffectKind::Other.
        return id.kind == ObjectKind::Effect && id.device == target.device &&
               IsEqualGUID(id.effectType, target.effectType);
    }
    return false;
}

void Lose(ObjectRecord& device) {
    device.lost = true;
    device.acquired = false;
    // Matches by scripted device, so effects created through another object of the same device
    // stop too.
    for (int i = 0; i < world->objectCount; ++i) {
        ObjectRecord& rec = world->objects[i];
        if (rec.id.kind == ObjectKind::Effect && rec.id.device == device.id.device) {
            rec.playing = false;
        }
    }
}

} // namespace fakedi::core
