// The virtual stick's side of the virtual joystick's world: the two controllers it lists, the
// input it reports for them, and the condition effects that Quelna plays on the stick.
#pragma once

#include "stick_physics.h"

#include "fake_dinput_world.h"

#include <optional>
#include <vector>

constexpr const wchar_t* StickName = L"Virtual FFB Stick";
constexpr const wchar_t* ThrottleName = L"Virtual Throttle";
constexpr DWORD HatCentred = 0xFFFFFFFF;

// Rows of the world's device list.
struct StickDevices {
    int stick = -1;
    int throttle = -1;
};

struct StickInput {
    LONG x;
    LONG y;
    bool trimButton;     // button 1 of the stick
    DWORD hat;           // hundredths of a degree, or HatCentred
    bool throttleButton; // button 1 of the throttle
    bool operator==(const StickInput&) const = default;
};

// Lists the stick, with force feedback on X and Y, and the throttle, without, in an empty
// world; in a world that has them already (a virtual stick started again), finds them. Both
// rows are -1 when the world lists other controllers.
StickDevices SetUpStickDevices();

// Under one hold of the world's lock, so that no poll sees half of it.
void ReportInput(const StickDevices& devices, const StickInput& input);

// The per-axis blocks of every spring, damper and friction on `device` that exists and plays,
// with the parameters Quelna sent last. Condition i of an effect acts on its i-th axis; a single
// condition acts on every axis of the effect.
std::vector<AxisCondition> PlayingConditions(int device);

// The sine that exists and plays on `device`, with the parameters Quelna sent last: a one-axis
// sine shakes along its axis, a two-axis one along its direction, polar (clockwise from Y's far
// end) or Cartesian. Nothing when none plays.
std::optional<StickShake> PlayingShake(int device);
