// The program-wide records the pure rules read and write, whose storage lives on Windows in
// files that are not built here, and the source's names of the [Simulator] section.
#include "input/identity_record.h"
#include "settings/settings_file.h"
#include "sim/coupling.h"

IdentityState identityState;
SettingsFileState settingsFileState;
CouplingState couplingState;

// The same names as coupling.cpp gives them, until they live in a header of their own.
const wchar_t* SourceName(SimSource source) {
    switch (source) {
    case SimSource::XPlane:
        return L"X-Plane";
    case SimSource::Dcs:
        return L"DCS";
    case SimSource::Msfs:
        return L"MSFS";
    case SimSource::FlightGear:
        return L"FlightGear";
    case SimSource::Off:
        break;
    }
    return L"Off";
}
