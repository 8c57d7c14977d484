/*
 * Finds or adds the two controllers in the shared world, writes the stick's input there, and reads
 * back the effects that play on it. SetUpStickDevices comes first, since its rows index the device
 * list in the other calls. The two readers walk the same object table: PlayingConditions gathers
 * springs, dampers and frictions, PlayingShake takes a sine. Work on the world's records is done
 * under its guard, which the small helpers leave to their callers.
 */
#include "stick_world.h"

#include "fake_dinput.h"

#include <cmath>
#include <cwchar>

namespace {

int FindDevice(const wchar_t* name) {
    for (int k = 0; k < fakedi::world->deviceCount; ++k) {
        if (std::wcsncmp(fakedi::world->devices[k].instanceName, name, MAX_PATH) == 0) {
            return k;
        }
    }
    return -1;
}

// Leaves `kind` untouched when it returns false, as for a sine, so the result must be tested
// first.
bool KindOf(fakedi::EffectKind effect, ConditionKind& kind) {
    switch (effect) {
    case fakedi::EffectKind::Spring:
        kind = ConditionKind::Spring;
        return true;
    case fakedi::EffectKind::Damper:
        kind = ConditionKind::Damper;
        return true;
    case fakedi::EffectKind::Friction:
        kind = ConditionKind::Friction;
        return true;
    default:
        return false;
    }
}

// The stick axis that an entry of rgdwAxes names, or -1.
int AxisOf(DWORD object) {
    switch (object) {
    case DIJOFS_X:
        return 0;
    case DIJOFS_Y:
        return 1;
    default:
        return -1;
    }
}

// The pad's line that a sine's direction names, as a unit vector; false when it names none.
bool LineOf(const fakedi::EffectCopy& p, double (&along)[2]) {
    along[0] = along[1] = 0;
    if (p.cAxes == 1) {
        const int axis = AxisOf(p.axes[0]);
        if (axis >= 0) {
            // A single axis gives the line by itself; the effect's direction is not read.
            along[axis] = 1;
        }
        return axis >= 0;
    }
    const int first = AxisOf(p.axes[0]);
    const int second = AxisOf(p.axes[1]);
    if (p.cAxes != 2 || first < 0 || second < 0 || first == second) {
        return false;
    }
    if (p.dwFlags & DIEFF_POLAR) {
        constexpr double Pi = 3.14159265358979323846;
        // Hundredths of a degree to radians: 9000 becomes Pi / 2, which gives 1 on the first axis
        // and 0 on the second, while 0 gives -1 on the second.
        const double angle = p.direction[0] / 18000.0 * Pi;
        along[first] = std::sin(angle);
        along[second] = -std::cos(angle);
        return true;
    }
    if (!(p.dwFlags & DIEFF_CARTESIAN)) {
        return false;
    }
    // Only the direction counts, not its length: (3, 4) becomes (0.6, 0.8). A zero vector has no
    // direction and would divide by zero below.
    const double length = std::hypot(p.direction[0], p.direction[1]);
    if (length == 0) {
        return false;
    }
    along[first] = p.direction[0] / length;
    along[second] = p.direction[1] / length;
    return true;
}

// Unplugged, the stick plays nothing, whatever effects Quelna still holds on it.
bool Plays(int device) {
    // The range is tested first, so that a row of -1 never indexes the list.
    return device >= 0 && device < fakedi::world->deviceCount &&
           !fakedi::world->devices[device].unplugged;
}

} // namespace

StickDevices SetUpStickDevices() {
    StickDevices devices;
    {
        fakedi::core::Guard guard;
        if (fakedi::world->deviceCount != 0) {
            devices.stick = FindDevice(StickName);
            devices.throttle = FindDevice(ThrottleName);
            if (devices.stick < 0 || devices.throttle < 0) {
                // One controller without the other counts as neither, so callers need to test only
                // one row.
                devices = {};
            }
            return devices;
        }
    }
    devices.stick = fakedi::AddDevice(StickName, true, {true, true});
    devices.throttle = fakedi::AddDevice(ThrottleName, false, {false});
    return devices;
}

void ReportInput(const StickDevices& devices, const StickInput& input) {
    fakedi::core::Guard guard;
    // Both rows must be valid here; a -1 from a failed setup would index before the list.
    DIJOYSTATE2& stick = fakedi::world->devices[devices.stick].state;
    stick.lX = input.x;
    stick.lY = input.y;
    // DirectInput marks a pressed button by the high bit of its byte.
    stick.rgbButtons[0] = input.trimButton ? 0x80 : 0;
    stick.rgdwPOV[0] = input.hat;
    fakedi::world->devices[devices.throttle].state.rgbButtons[0] = input.throttleButton ? 0x80 : 0;
}

std::vector<AxisCondition> PlayingConditions(int device) {
    std::vector<AxisCondition> playing;
    fakedi::core::Guard guard;
    if (!Plays(device)) {
        return playing;
    }
    for (int row = 0; row < fakedi::world->objectCount; ++row) {
        const fakedi::ObjectRecord& r = fakedi::world->objects[row];
        ConditionKind kind{};
        // A row counts only while it is a referenced, playing effect of this device with at least
        // one condition block.
        if (r.id.kind != fakedi::ObjectKind::Effect || r.id.device != device || r.refCount <= 0 ||
            !r.playing || !KindOf(r.id.effectKind, kind) || r.parameters.conditionCount < 1) {
            continue;
        }
        const fakedi::EffectCopy& p = r.parameters;
        const DWORD axes = p.cAxes < 2 ? p.cAxes : 2;
        for (DWORD i = 0; i < axes; ++i) {
            const int axis = AxisOf(p.axes[i]);
            if (axis >= 0) {
                // With axes Y, X and two conditions, the first block goes to axis 1 and the second
                // to axis 0.
                playing.push_back(
                    {kind, axis, p.dwGain, p.conditions[p.conditionCount == 2 ? i : 0]});
            }
        }
    }
    return playing;
}

std::optional<StickShake> PlayingShake(int device) {
    fakedi::core::Guard guard;
    if (!Plays(device)) {
        return std::nullopt;
    }
    for (int row = 0; row < fakedi::world->objectCount; ++row) {
        const fakedi::ObjectRecord& r = fakedi::world->objects[row];
        const fakedi::EffectCopy& p = r.parameters;
        StickShake shake{};
        // The first match in table order wins. LineOf comes last, so a sine without a usable
        // direction is passed over and the search goes on.
        if (r.id.kind == fakedi::ObjectKind::Effect && r.id.device == device && r.refCount > 0 &&
            r.playing && r.id.effectKind == fakedi::EffectKind::Sine && p.hasPeriodic &&
            LineOf(p, shake.along)) {
            shake.magnitude = p.periodic.dwMagnitude;
            shake.gain = p.dwGain;
            shake.period = p.periodic.dwPeriod;
            return shake;
        }
    }
    return std::nullopt;
}
