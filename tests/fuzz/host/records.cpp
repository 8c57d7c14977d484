// The program-wide records the pure rules read and write, whose storage lives on Windows in
// files that are not built here.
#include "input/identity_record.h"
#include "settings/settings_file.h"
#include "sim/coupling.h"

IdentityState identityState;
SettingsFileState settingsFileState;
CouplingState couplingState;
