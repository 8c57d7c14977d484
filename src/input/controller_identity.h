// Where DirectInput lists the controllers the program remembers by who they are.
#pragma once

#include "input/game_controllers.h"
#include "input/identity_record.h"

// The identity of the controller in that row of the table.
ControllerIdentity IdentityOfRow(int row);
bool SameController(const ControllerIdentity& a, const ControllerIdentity& b);

// Where the remembered controllers are listed now; -1 for one unknown or not attached.
struct IdentityRows {
    int trim;
    int forceFeedback;
};
// Each identity is found by its instance first; failing that, by the first row with the same
// product and name that the other identity does not hold.
IdentityRows FindIdentityRows();
