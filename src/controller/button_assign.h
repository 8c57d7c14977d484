// Picking the trim button by pressing it while the button list is open.
#pragma once

#include "input/game_controllers.h"

#include <cstdint>

struct AssignState {
    bool listening; // the button list's drop-down is open
    // The controller each row's last read came from; null until the row has been read since
    // the list opened. A re-initialization may put another controller in the row.
    IDirectInputDevice8W* readFrom[MaxDevices];
    uint32_t pressed[MaxDevices]; // bit i: button i was down at the row's last read
};

extern AssignState assignState;

// The list opened: buttons held now do not count until they are pressed again.
void BeginAssignment();
void EndAssignment();
// Reads every listed controller once; the first button pressed since the row's last read
// becomes the trim button.
void StepAssignment();
