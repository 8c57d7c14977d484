/*
 * Turns the text of the [Simulator] section into settings and back, one key at a time. A name is
 * looked up in the SimKeys table, whose index is the SimKey, and that value picks the parsing rule
 * or the format in a switch. A refused value is replaced by the key's default, which travels as
 * text through the same format and parse steps. Nothing is kept between calls: the caller owns the
 * settings and the buffers. The order of the two vortex ring limits spans two keys, so it is
 * checked on its own once both are in.
 */
#include "sim/sim_settings.h"

#include "sim/value_rules.h"

#include <cwchar>

namespace {

// The text has no terminator, so its length is compared first. Without that, "Vrs" would match the
// first three characters of "VrsFull". Case counts.
bool Is(const wchar_t* text, size_t length, const wchar_t* name) {
    return length == wcslen(name) && wcsncmp(text, name, length) == 0;
}

} // namespace

bool ParseSimKey(SimKey key, const wchar_t* text, size_t length, SimSettings& settings) {
    switch (key) {
    case SimKey::Source:
        return FindSource(text, length, settings.source);
    case SimKey::XPlane:
        return ParseSimAddress(text, length, settings.xplane);
    case SimKey::SpeedCurve:
        return ParseSpeedCurve(text, length, settings.curve);
    case SimKey::Shudder:
        return ParsePercent(text, length, settings.shudderPercent);
    case SimKey::GroundBelow:
        return ParseGroundBelow(text, length, settings.groundBelowCm);
    // Checked against its own range only: a value at or above VrsFull passes here and is left to
    // KeepVrsOrder.
    case SimKey::VrsDescent:
        return ParseHundredths(text, length, LowestVrsDescentCm, MaxVrsDescentCm,
                               settings.vrsDescentCm);
    case SimKey::VrsFull:
        return ParseHundredths(text, length, LowestVrsDescentCm, MaxVrsFullCm, settings.vrsFullCm);
    case SimKey::Vrs:
        return ParsePercent(text, length, settings.vrsPercent);
    case SimKey::Vne:
        return ParseVne(text, length, settings.vne);
    case SimKey::Overspeed:
        return ParsePercent(text, length, settings.overspeedPercent);
    case SimKey::Touchdown:
        return ParsePercent(text, length, settings.touchdownPercent);
    case SimKey::TouchdownFull:
        return ParseHundredths(text, length, LowestTouchdownFullCm, MaxTouchdownFullCm,
                               settings.touchdownFullCm);
    case SimKey::DcsPort:
        return ParsePort(text, length, settings.dcsPort);
    case SimKey::SimConnectDll:
        return ParseDllPath(text, length, settings.simConnectDll);
    case SimKey::FlightGearPort:
        return ParsePort(text, length, settings.flightGearPort);
    case SimKey::Count:
        break;
    }
    return false;
}

void FormatSimKey(SimKey key, const SimSettings& settings, wchar_t (&text)[SimKeyTextLength]) {
    switch (key) {
    case SimKey::Source:
        wcscpy(text, SourceName(settings.source));
        return;
    case SimKey::XPlane: {
        wchar_t address[AddressTextLength];
        FormatSimAddress(settings.xplane, address);
        wcscpy(text, address);
        return;
    }
    case SimKey::SpeedCurve: {
        // The copy below fits because the header asserts that SimKeyTextLength is at least
        // CurveTextLength.
        wchar_t curve[CurveTextLength];
        FormatSpeedCurve(settings.curve, curve);
        wcscpy(text, curve);
        return;
    }
    case SimKey::Shudder:
        swprintf(text, SimKeyTextLength, L"%d", settings.shudderPercent);
        return;
    case SimKey::GroundBelow:
    case SimKey::VrsDescent:
    case SimKey::VrsFull:
    case SimKey::TouchdownFull: {
        // TouchdownFull is the fall-through of this chain, so another key added to the labels
        // above needs its own branch, or it would be written with touchdownFullCm.
        const int32_t hundredths = key == SimKey::GroundBelow  ? settings.groundBelowCm
                                   : key == SimKey::VrsDescent ? settings.vrsDescentCm
                                   : key == SimKey::VrsFull    ? settings.vrsFullCm
                                                               : settings.touchdownFullCm;
        wchar_t metres[CurveTextLength];
        FormatHundredths(hundredths, metres);
        wcscpy(text, metres);
        return;
    }
    case SimKey::Vrs:
        swprintf(text, SimKeyTextLength, L"%d", settings.vrsPercent);
        return;
    case SimKey::Vne:
        swprintf(text, SimKeyTextLength, L"%d", settings.vne);
        return;
    case SimKey::Overspeed:
        swprintf(text, SimKeyTextLength, L"%d", settings.overspeedPercent);
        return;
    case SimKey::Touchdown:
        swprintf(text, SimKeyTextLength, L"%d", settings.touchdownPercent);
        return;
    case SimKey::DcsPort:
        swprintf(text, SimKeyTextLength, L"%u", static_cast<unsigned>(settings.dcsPort));
        return;
    case SimKey::SimConnectDll:
        wcscpy(text, settings.simConnectDll);
        return;
    case SimKey::FlightGearPort:
        swprintf(text, SimKeyTextLength, L"%u", static_cast<unsigned>(settings.flightGearPort));
        return;
    case SimKey::Count:
        break;
    }
    // Count, or a value outside the enum, gives an empty text, so the buffer is terminated on
    // every path.
    text[0] = L'\0';
}

namespace {

// The default goes in through its own text, as the file would hold it.
void TakeDefault(SimKey key, SimSettings& settings, wchar_t (&text)[SimKeyTextLength]) {
    // The text stays in the caller's buffer, which is how ReadSimKey can report the default taken.
    // Each default must pass its own key's rule: the parse's result is not looked at, and a
    // refused text would leave the old value standing.
    FormatSimKey(key, SimSettings{}, text);
    ParseSimKey(key, text, wcslen(text), settings);
}

} // namespace

// The row's index becomes the key: "Vrs" is found at 7, which is SimKey::Vrs. The rows must
// therefore keep the enum's order; the header's assert compares only their number, so two swapped
// rows would still build.
bool FindSimKey(const wchar_t* key, size_t keyLength, SimKey& found) {
    for (size_t k = 0; k < static_cast<size_t>(SimKey::Count); ++k) {
        if (Is(key, keyLength, SimKeys[k].name)) {
            found = static_cast<SimKey>(k);
            return true;
        }
    }
    return false;
}

// `instead` is written for Bad alone. When a key comes twice the later one counts, and a bad later
// one puts the default over an earlier good value.
SimKeyRead ReadSimKey(const wchar_t* key, size_t keyLength, const wchar_t* value,
                      size_t valueLength, SimSettings& settings,
                      wchar_t (&instead)[SimKeyTextLength]) {
    SimKey which;
    if (!FindSimKey(key, keyLength, which)) {
        return SimKeyRead::Unknown;
    }
    if (ParseSimKey(which, value, valueLength, settings)) {
        return SimKeyRead::Taken;
    }
    TakeDefault(which, settings, instead);
    return SimKeyRead::Bad;
}

void TakeAircraftDefaults(SimSettings& settings) {
    for (size_t k = 0; k < static_cast<size_t>(SimKey::Count); ++k) {
        const SimKey key = static_cast<SimKey>(k);
        if (!IsDeskKey(key)) {
            // Scratch room only: these defaults are reported to nobody.
            wchar_t text[SimKeyTextLength];
            TakeDefault(key, settings, text);
        }
    }
}

bool KeepVrsOrder(SimSettings& settings) {
    // Equal values fail too, as 500 and 500 would. Both are then reset together, since one default
    // beside the other key's value could still be out of order.
    if (settings.vrsDescentCm < settings.vrsFullCm) {
        return true;
    }
    settings.vrsDescentCm = DefaultVrsDescentCm;
    settings.vrsFullCm = DefaultVrsFullCm;
    return false;
}
