// The controllers the program remembers by who they are, not by where DirectInput lists them:
// the trim controller and the force-feedback controller the user chose. Plain records, so that
// the settings' text rules can read and write them without DirectInput.
#pragma once

#include <windows.h>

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
