#include "ui/simulator_dialog.h"

#include "controller/aircraft_follow.h"
#include "controller/init_cycle.h"
#include "settings/aircraft_section.h"
#include "settings/companion_file.h"
#include "settings/settings_file.h"
#include "settings/store_file.h"
#include "sim/sim_settings.h"
#include "sim/coupling.h"
#include "sim/dcs_export.h"
#include "state/notice_state.h"
#include "ui/main_window.h"
#include "ui/notification_icon.h"
#include "ui/resources/resource.h"
#include "ui/settings_plot.h"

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
    {IDM_SIM_MSFS, SimSource::Msfs},
};

// One field, the key whose rule it keeps, and the message that names it when its text breaks
// the rule.
struct Field {
    int control;
    SimKey key;
    const wchar_t* broken;
};

// In the dialog's order, which is the order a broken one is named in.
constexpr Field Fields[] = {
    {IDC_SIM_ADDRESS, SimKey::XPlane,
     L"X-Plane's address must be an IPv4 address with an optional port, such as "
     L"127.0.0.1:49000 or 192.168.1.20."},
    {IDC_SIM_CURVE, SimKey::SpeedCurve,
     L"The speed curve must be 1 to 8 pairs of knots and percent, such as 0:70 40:100 120:120: "
     L"knots strictly upwards from 0 to 1000, percents from 0 to 200."},
    {IDC_SIM_SHUDDER, SimKey::Shudder, L"The shudder must be a whole percent from 0 to 100."},
    {IDC_SIM_GROUND, SimKey::GroundBelow,
     L"The height of the ground must be metres from 0 to 20, with at most two decimals, such as "
     L"2 or 1.5."},
    {IDC_SIM_VRS_DESCENT, SimKey::VrsDescent,
     L"The vortex ring's descent must be metres a second from 0.5 to 20, with at most two "
     L"decimals, such as 1.5."},
    {IDC_SIM_VRS_FULL, SimKey::VrsFull,
     L"The vortex ring's full descent must be metres a second up to 30, with at most two "
     L"decimals, and above the descent it begins at."},
    {IDC_SIM_VRS, SimKey::Vrs, L"The vortex ring must be a whole percent from 0 to 100."},
    {IDC_SIM_VNE, SimKey::Vne, L"Vne must be whole knots from 40 to 400, or 0 for none."},
    {IDC_SIM_OVERSPEED, SimKey::Overspeed,
     L"The overspeed buffet must be a whole percent from 0 to 100."},
};

constexpr const Field& VrsFullField = Fields[5];
static_assert(VrsFullField.control == IDC_SIM_VRS_FULL);

// The desk's keys go to opt.ini at the change, not at the quit; a file there that could not be
// read, which that write kept aside, is told at once.
void StoreDeskKeysAtOnce() {
    StoreDeskChange();
    ReportSetAside(false);
}

void ChooseSource(SimSource source) {
    couplingState.settings.source = source;
    NameSimulatorKey(SimKey::Source);
    StoreDeskKeysAtOnce();
    // A switch-on tries the sine again: the stick may have changed.
    couplingState.shudderMissing = false;
    settingsFileState.changed = true;
    MarkSimulatorSource(viewState.mainMenu);
    ShowForcesInTray();
}

void ShowSettings(HWND dialog) {
    const SimSettings& sim = couplingState.settings;
    for (const Field& field : Fields) {
        wchar_t text[SimKeyTextLength];
        FormatSimKey(field.key, sim, text);
        SetDlgItemTextW(dialog, field.control, text);
    }
}

// Takes the field's text by its rule; false when the rule refuses it.
bool ParseField(HWND dialog, const Field& field, SimSettings& settings) {
    wchar_t text[128];
    const UINT length = GetDlgItemTextW(dialog, field.control, text, std::size(text));
    return ParseSimKey(field.key, text, static_cast<size_t>(length), settings);
}

// Shows the field's message and puts the field in focus.
void RefuseField(HWND dialog, const Field& field) {
    MessageBoxW(dialog, field.broken, Caption, MB_ICONWARNING | MB_OK);
    HWND edit = GetDlgItem(dialog, field.control);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

// Nothing changes until every field keeps its rule.
bool TakeSettings(HWND dialog) {
    SimSettings read = couplingState.settings;
    for (const Field& field : Fields) {
        if (!ParseField(dialog, field, read)) {
            RefuseField(dialog, field);
            return false;
        }
    }
    if (read.vrsDescentCm >= read.vrsFullCm) {
        RefuseField(dialog, VrsFullField);
        return false;
    }
    // A key changed is the user's from now on, in place of a line of the file that was refused.
    for (const Field& field : Fields) {
        wchar_t now[SimKeyTextLength];
        wchar_t before[SimKeyTextLength];
        FormatSimKey(field.key, read, now);
        FormatSimKey(field.key, couplingState.settings, before);
        if (wcscmp(now, before) != 0) {
            NameSimulatorKey(field.key);
        }
    }
    couplingState.settings = read;
    settingsFileState.changed = true;
    StoreDeskKeysAtOnce();
    return true;
}

// What the fields say as they are typed: a field that breaks its rule shows what is in force.
void DrawPlot(HWND dialog, const DRAWITEMSTRUCT& item) {
    SimSettings shown = couplingState.settings;
    for (const Field& field : Fields) {
        SimSettings read = shown;
        if (ParseField(dialog, field, read)) {
            shown = read;
        }
    }
    // The idle tick waits while the dialog is open: live is as the last tick found it.
    SelectObject(item.hDC, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
    DrawSettingsPlot(item.hDC, item.rcItem, shown, CouplingLive(couplingState.now),
                     couplingState.sample.knots);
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

INT_PTR CALLBACK SimulatorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        ShowSettings(dialog);
        return TRUE;
    case WM_DRAWITEM:
        if (wParam == IDC_SIM_PLOT) {
            DrawPlot(dialog, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == EN_CHANGE) {
            InvalidateRect(GetDlgItem(dialog, IDC_SIM_PLOT), nullptr, FALSE);
            return TRUE;
        }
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
