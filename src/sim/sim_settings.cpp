#include "sim/sim_settings.h"

#include <cwchar>
#include <initializer_list>

namespace {

bool Is(const wchar_t* key, size_t keyLength, const wchar_t* name) {
    return keyLength == wcslen(name) && wcsncmp(key, name, keyLength) == 0;
}

} // namespace

SimKeyRead ReadSimKey(const wchar_t* key, size_t keyLength, const wchar_t* value,
                      size_t valueLength, SimSettings& settings, wchar_t* instead) {
    if (Is(key, keyLength, L"Source")) {
        for (SimSource source : {SimSource::Off, SimSource::XPlane, SimSource::Dcs}) {
            if (Is(value, valueLength, SourceName(source))) {
                settings.source = source;
                return SimKeyRead::Taken;
            }
        }
        settings.source = SimSource::Off;
        wcscpy(instead, SourceName(SimSource::Off));
        return SimKeyRead::Bad;
    }
    if (Is(key, keyLength, L"XPlane")) {
        if (ParseSimAddress(value, valueLength, settings.xplane)) {
            return SimKeyRead::Taken;
        }
        settings.xplane = DefaultXPlaneAddress;
        wchar_t text[AddressTextLength];
        FormatSimAddress(settings.xplane, text);
        wcscpy(instead, text);
        return SimKeyRead::Bad;
    }
    if (Is(key, keyLength, L"DcsPort")) {
        if (ParsePort(value, valueLength, settings.dcsPort)) {
            return SimKeyRead::Taken;
        }
        settings.dcsPort = DefaultDcsPort;
        swprintf(instead, CurveTextLength, L"%u", static_cast<unsigned>(DefaultDcsPort));
        return SimKeyRead::Bad;
    }
    if (Is(key, keyLength, L"SpeedCurve")) {
        if (ParseSpeedCurve(value, valueLength, settings.curve)) {
            return SimKeyRead::Taken;
        }
        settings.curve = DefaultSpeedCurve;
        wchar_t text[CurveTextLength];
        FormatSpeedCurve(settings.curve, text);
        wcscpy(instead, text);
        return SimKeyRead::Bad;
    }
    if (Is(key, keyLength, L"Shudder")) {
        if (ParseShudder(value, valueLength, settings.shudderPercent)) {
            return SimKeyRead::Taken;
        }
        settings.shudderPercent = DefaultShudderPercent;
        swprintf(instead, CurveTextLength, L"%d", DefaultShudderPercent);
        return SimKeyRead::Bad;
    }
    return SimKeyRead::Unknown;
}
