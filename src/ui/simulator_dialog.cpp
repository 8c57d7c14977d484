#include "ui/simulator_dialog.h"

#include "controller/aircraft_follow.h"
#include "settings/aircraft_section.h"
#include "settings/companion_file.h"
#include "settings/settings_file.h"
#include "sim/coupling.h"
#include "sim/dcs_export.h"
#include "state/notice_state.h"
#include "ui/main_window.h"
#include "ui/notification_icon.h"
#include "ui/resources/resource.h"

#include <cwchar>
#include <iterator>

namespace {

constexpr const wchar_t* Caption = L"Quelna";
// The aircraft's item while no aircraft is known, as the menus' resources hold it.
constexpr const wchar_t* AircraftItemText = L"Use these settings for this &aircraft";

struct SourceCommand {
    UINT command;
    SimSource source;
};

// In the order of their ids, the first and the last bound the radio group.
constexpr SourceCommand SourceCommands[] = {
    {IDM_SIM_OFF, SimSource::Off},
    {IDM_SIM_XPLANE, SimSource::XPlane},
    {IDM_SIM_DCS, SimSource::Dcs},
};

// One field, its rule, and the message that names it when its text breaks the rule.
struct Field {
    int control;
    const wchar_t* broken;
};

constexpr Field AddressField = {
    IDC_SIM_ADDRESS, L"X-Plane's address must be an IPv4 address with an optional port, such as "
                     L"127.0.0.1:49000 or 192.168.1.20."};
constexpr Field CurveField = {
    IDC_SIM_CURVE, L"The speed curve must be 1 to 8 pairs of knots and percent, such as "
                   L"0:70 40:100 120:120: knots strictly upwards from 0 to 1000, percents from 0 "
                   L"to 200."};
constexpr Field ShudderField = {IDC_SIM_SHUDDER,
                                L"The shudder must be a whole percent from 0 to 100."};
constexpr Field GroundField = {
    IDC_SIM_GROUND, L"The height of the ground must be metres from 0 to 20, with at most two "
                    L"decimals, such as 2 or 1.5."};

void ChooseSource(SimSource source) {
    couplingState.settings.source = source;
    NameSimulatorKey(SimKey::Source);
    // A switch-on tries the sine again: the stick may have changed.
    couplingState.shudderMissing = false;
    settingsFileState.changed = true;
    MarkSimulatorSource(viewState.mainMenu);
    ShowForcesInTray();
}

void ShowSettings(HWND dialog) {
    const SimSettings& sim = couplingState.settings;
    wchar_t address[AddressTextLength];
    FormatSimAddress(sim.xplane, address);
    SetDlgItemTextW(dialog, IDC_SIM_ADDRESS, address);
    wchar_t curve[CurveTextLength];
    FormatSpeedCurve(sim.curve, curve);
    SetDlgItemTextW(dialog, IDC_SIM_CURVE, curve);
    SetDlgItemInt(dialog, IDC_SIM_SHUDDER, static_cast<UINT>(sim.shudderPercent), FALSE);
    wchar_t ground[CurveTextLength];
    FormatHundredths(sim.groundBelowCm, ground);
    SetDlgItemTextW(dialog, IDC_SIM_GROUND, ground);
}

// The field's text; false, with its message shown and the field in focus, when `parse` refuses it.
template <typename Parse> bool ReadField(HWND dialog, const Field& field, Parse parse) {
    wchar_t text[128];
    const UINT length = GetDlgItemTextW(dialog, field.control, text, std::size(text));
    if (parse(text, static_cast<size_t>(length))) {
        return true;
    }
    MessageBoxW(dialog, field.broken, Caption, MB_ICONWARNING | MB_OK);
    HWND edit = GetDlgItem(dialog, field.control);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return false;
}

// Nothing changes until every field keeps its rule.
bool TakeSettings(HWND dialog) {
    SimSettings read = couplingState.settings;
    if (!ReadField(dialog, AddressField,
                   [&](const wchar_t* text, size_t length) {
                       return ParseSimAddress(text, length, read.xplane);
                   }) ||
        !ReadField(dialog, CurveField,
                   [&](const wchar_t* text, size_t length) {
                       return ParseSpeedCurve(text, length, read.curve);
                   }) ||
        !ReadField(dialog, ShudderField,
                   [&](const wchar_t* text, size_t length) {
                       return ParsePercent(text, length, read.shudderPercent);
                   }) ||
        !ReadField(dialog, GroundField, [&](const wchar_t* text, size_t length) {
            return ParseGroundBelow(text, length, read.groundBelowCm);
        })) {
        return false;
    }
    const SimAddress& before = couplingState.settings.xplane;
    if (read.xplane.host != before.host || read.xplane.port != before.port) {
        NameSimulatorKey(SimKey::XPlane);
    }
    couplingState.settings = read;
    settingsFileState.changed = true;
    return true;
}

// Installs the export script beside quelna.exe in every DCS folder of the user's Saved Games, or
// takes it away again; one box tells what was done in each.
void ChangeDcsExport(HWND window, bool install) {
    static DcsExportPaths paths;
    FindDcsExportPaths(paths);
    static wchar_t report[DcsReportLength];
    const bool done =
        install ? InstallDcsExport(SavedGamesOf(paths), ScriptOf(paths), report, DcsReportLength)
                : RemoveDcsExport(SavedGamesOf(paths), report, DcsReportLength);
    MessageBoxW(window, report, Caption, MB_OK | (done ? MB_ICONINFORMATION : MB_ICONWARNING));
}

// The line for the aircraft flown and the file in use goes into opt.ini's [Aircraft] section.
void UseSettingsForAircraft(HWND window) {
    const wchar_t* aircraft = KnownAircraft();
    if (aircraft[0] == L'\0') {
        return;
    }
    DWORD error = ERROR_SUCCESS;
    if (AddAircraftLine(aircraft, error)) {
        wchar_t done[NoticeTextLength];
        DescribeAircraftFile(aircraft, SettingsFilePath(), done, std::size(done));
        const size_t length = wcslen(done);
        swprintf(done + length, std::size(done) - length, L" is kept in %ls", AircraftListFile);
        Notify(done, false, nullptr);
        ShowForcesInTray();
        return;
    }
    wchar_t text[2 * MAX_PATH + 512];
    DescribeFailure(AircraftListFile, error, text, std::size(text));
    MessageBoxW(window, text, Caption, MB_ICONWARNING | MB_OK);
}

} // namespace

bool OnSimulatorCommand(HWND window, UINT command) {
    switch (command) {
    case IDM_SIM_SETTINGS:
        DialogBoxParamW(viewState.moduleInstance, MAKEINTRESOURCEW(IDD_SIMULATOR), window,
                        SimulatorDialogProc, 0);
        return true;
    case IDM_DCS_INSTALL:
    case IDM_DCS_REMOVE:
        ChangeDcsExport(window, command == IDM_DCS_INSTALL);
        return true;
    case IDM_AIRCRAFT_SETTINGS:
        UseSettingsForAircraft(window);
        return true;
    }
    for (const SourceCommand& item : SourceCommands) {
        if (item.command == command) {
            ChooseSource(item.source);
            return true;
        }
    }
    return false;
}

void NameAircraftItem(const wchar_t* aircraft, wchar_t (&text)[AircraftItemLength]) {
    if (aircraft[0] == L'\0') {
        wcscpy(text, AircraftItemText);
        return;
    }
    size_t length =
        static_cast<size_t>(swprintf(text, AircraftItemLength, L"Use these settings for "));
    // A menu takes "&" for the mark of the access key; "&&" stands for itself.
    for (; *aircraft != L'\0' && length + 2 < AircraftItemLength; ++aircraft) {
        if (*aircraft == L'&') {
            text[length++] = L'&';
        }
        text[length++] = *aircraft;
    }
    text[length] = L'\0';
}

void MarkSimulatorSource(HMENU menu) {
    const wchar_t* aircraft = KnownAircraft();
    wchar_t text[AircraftItemLength];
    NameAircraftItem(aircraft, text);
    MENUITEMINFOW named{};
    named.cbSize = sizeof named;
    named.fMask = MIIM_STRING;
    named.dwTypeData = text;
    SetMenuItemInfoW(menu, IDM_AIRCRAFT_SETTINGS, FALSE, &named);
    EnableMenuItem(menu, IDM_AIRCRAFT_SETTINGS,
                   MF_BYCOMMAND | (aircraft[0] != L'\0' ? MF_ENABLED : MF_GRAYED));
    for (const SourceCommand& item : SourceCommands) {
        if (item.source == couplingState.settings.source) {
            CheckMenuRadioItem(menu, SourceCommands[0].command,
                               SourceCommands[std::size(SourceCommands) - 1].command, item.command,
                               MF_BYCOMMAND);
        }
    }
}

INT_PTR CALLBACK SimulatorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        ShowSettings(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK && TakeSettings(dialog)) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
