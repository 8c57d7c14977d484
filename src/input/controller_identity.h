// The controllers the program remembers by who they are, not by where DirectInput lists them:
// the trim controller and the force-feedback controller the user chose.
#pragma once

#include "input/game_controllers.h"

struct ControllerIdentity {
    bool known;
    GUID instance; // changes when the controller is plugged into another port
    GUID product;
    wchar_t name[MAX_PATH]; // the instance name, always terminated
};

struct IdentityState {
    ControllerIdentity trim;
    // Only the user's choice; unknown: the last force-feedback controller listed is used.
    ControllerIdentity forceFeedback;
};

extern IdentityState identityState;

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
