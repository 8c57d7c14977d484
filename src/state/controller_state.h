// The program-wide controller record: trimmer flags, spring centre and the live settings. It lives
// on the ground floor so that every room, the lowest included, reads the same settings in force.
#pragma once

#include <cstdint>

enum TrimmerMode : uint8_t { None = 0, Instantaneous = 1, Progressive = 2, Both = 3 };

// The settings in force, in device units (10000 is full strength).
struct LiveSettings {
    int32_t deviceIndex = 0;
    int32_t buttonIndex = 0;
    int32_t springStrength = 4500;
    int32_t damperStrength = 8000;
    int32_t frictionStrength = 0;
    uint8_t swapAxes = 0;
    uint8_t trimmerMode = Instantaneous;
};

struct ControllerState {
    int32_t initPending = 1;
    // The attached devices changed a while ago: the next idle tick looks at the controllers.
    int32_t controllerCheckPending = 0;
    int32_t instantTrimmerOn = 1;
    int32_t progressiveTrimmerOn = 0;
    bool trimArmed = true;
    // The remembered trim controller is not attached: deviceIndex keeps its last row, and no
    // button of another controller trims.
    bool trimControllerAway = false;
    int32_t trimX = 0;
    int32_t trimY = 0;
    LiveSettings live;
};

extern ControllerState controllerState;
