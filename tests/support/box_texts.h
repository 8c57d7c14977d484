// The boxes an initialization shows when it finds no stick to drive, in the program's words.
#pragma once

inline constexpr const wchar_t* NoJoystickText =
    L"No joystick found. Quelna keeps running and starts the forces when a force-feedback "
    L"joystick is plugged in.";
inline constexpr const wchar_t* NoForceFeedbackText =
    L"No force-feedback joystick found. Quelna keeps running and starts the forces when one is "
    L"plugged in.";
