// How a two-axis stick moves under DirectInput condition effects: a spring, a damper and a
// friction on each axis, as a force-feedback motor would play them. Positions are in the units
// of the conditions' offsets divided by 10000: -1 to 1 across the pad, 0 in the middle, so a
// spring's lOffset / 10000 is the point it pulls to.
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <windows.h>
#include <dinput.h>

#include <span>

enum class ConditionKind { Spring, Damper, Friction };

// One axis' block of a playing condition effect.
struct AxisCondition {
    ConditionKind kind;
    int axis;   // 0: X, 1: Y
    DWORD gain; // the effect's dwGain, 0 to 10000
    DICONDITION condition;
};

struct AxisMotion {
    double position; // -1 to 1
    double velocity; // per second
};

struct StickMotion {
    AxisMotion axis[2];
};

struct StickForce {
    double axis[2]; // in full forces: 1 is what one effect at 10000 can give
};

// The acceleration that one full force gives the stick: a full spring swings it at 2 Hz.
constexpr double FullForceAcceleration = 160.0;
// The speed at which a full damper gives its full force.
constexpr double DamperFullSpeed = 10.0;
// The longest step the integration takes; longer steps are cut into steps of this length.
constexpr double MaxStep = 0.001;

// The motion `seconds` later under the conditions, which stay as they are meanwhile. The stick
// stays within the pad: it stops dead at its edges.
StickMotion StepStick(const StickMotion& motion, std::span<const AxisCondition> conditions,
                      double seconds);

// The force the conditions put on the stick as it moves now.
StickForce ForceOn(const StickMotion& motion, std::span<const AxisCondition> conditions);

// A sine that plays on the stick: its motors shake it along a line of the pad.
struct StickShake {
    double along[2]; // a unit vector: X, Y
    DWORD magnitude; // 0 to 10000
    DWORD gain;      // the effect's dwGain, 0 to 10000
    DWORD period;    // microseconds
};

// How far the shake at full magnitude and gain takes the stick off its place, in positions: far
// enough to see, while the shudder's 20 % still shows as a few pixels.
constexpr double FullShake = 0.25;

struct StickOffset {
    double axis[2];
};

// Where the shake has the stick `seconds` into the sine, from its place: along the line, by the
// magnitude and the gain, a sine of the period.
StickOffset ShakeAt(const StickShake& shake, double seconds);

// The position as DIJOYSTATE2's lX or lY report it, 0 to 65535, and back.
LONG AxisValue(double position);
double PositionOf(LONG value);
