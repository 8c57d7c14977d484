// The world of the DirectInput test double in a named file mapping, so that two processes see
// one and the same state: the virtual joystick (the dinput8.dll built from the double, loaded
// by the program) and the test that drives it.
#pragma once

#include "fake_dinput_world.h"

namespace fakedi {

// The mapping the virtual joystick uses when the variable below is not set.
constexpr const wchar_t* SharedWorldName = L"Local\\QuelnaVirtualJoystick";
// Names another mapping, so that tests running at the same time keep apart.
constexpr const wchar_t* SharedWorldVariable = L"QUELNA_VIRTUAL_JOYSTICK";

// Maps the world of that name and points `world` at it. A mapping that does not exist yet is
// made, with an empty world. False, with `world` unchanged, when it cannot be mapped or holds
// another layout (a double of another build).
bool AttachSharedWorld(const wchar_t* name);
// Unmaps the world attached last; `world` becomes null.
void DetachSharedWorld();

} // namespace fakedi
