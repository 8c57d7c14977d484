#include "ui/simulator_dialog.h"

#include "controller/aircraft_follow.h"
#include "controller/init_cycle.h"
#include "input/game_controllers.h"
#include "settings/aircraft_section.h"
#include "settings/companion_file.h"
#include "settings/settings_file.h"
#include "settings/store_file.h"
#include "sim/sim_settings.h"
#include "sim/coupling.h"
#include "sim/dcs_export.h"
#include "sim/value_rules.h"
#include "state/notice_state.h"
#include "ui/main_window.h"
#include "ui/notification_icon.h"
#include "ui/resources/resource.h"
#include "ui/settings_plot.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace {

constexpr const wchar_t* Caption = L"Quelna";
// The aircraft's item while no aircraft is known, as the menus' resources hold it.
constexpr const wchar_t* AircraftItemText = L"Use these settings for this &aircraft";

// One field, the key whose rule it keeps, and the name its messages give it.
struct Field {
    int control;
    SimKey key;
    const wchar_t* name;
};

// In the dialog's order, which is the order a broken one is named in.
constexpr Field Fields[] = {
    {IDC_SIM_ADDRESS, SimKey::XPlane, L"X-Plane's address"},
    {IDC_SIM_CURVE, SimKey::SpeedCurve, L"The speed curve"},
    {IDC_SIM_SHUDDER, SimKey::Shudder, L"The shudder"},
    {IDC_SIM_GROUND, SimKey::GroundBelow, L"The height of the ground"},
    {IDC_SIM_VRS_DESCENT, SimKey::VrsDescent, L"The vortex ring's descent"},
    {IDC_SIM_VRS_FULL, SimKey::VrsFull, L"The vortex ring's full descent"},
    {IDC_SIM_VRS, SimKey::Vrs, L"The vortex ring"},
    {IDC_SIM_VNE, SimKey::Vne, L"Vne"},
    {IDC_SIM_OVERSPEED, SimKey::Overspeed, L"The overspeed buffet"},
    {IDC_SIM_TOUCHDOWN, SimKey::Touchdown, L"The touchdown"},
    {IDC_SIM_TOUCHDOWN_FULL, SimKey::TouchdownFull, L"The touchdown's full descent"},
};

constexpr const Field& VrsDescentField = Fields[4];
constexpr const Field& VrsFullField = Fields[5];
static_assert(VrsDescentField.control == IDC_SIM_VRS_DESCENT &&
              VrsFullField.control == IDC_SIM_VRS_FULL);

// Room for a field's text, and for a message that quotes part of it.
constexpr size_t FieldTextLength = 128;
constexpr size_t MessageLength = 512;
// The most of a field's text a message quotes.
constexpr int QuotedLength = 40;

// What the key's rule asks, with the limits its check uses.
void DescribeRule(SimKey key, wchar_t (&text)[MessageLength]) {
    wchar_t low[CurveTextLength];
    wchar_t high[CurveTextLength];
    switch (key) {
    case SimKey::XPlane:
        swprintf(text, MessageLength,
                 L"an IPv4 address with an optional port 1 to %d, such as 127.0.0.1:49000 or "
                 L"192.168.1.20",
                 MaxPort);
        return;
    case SimKey::SpeedCurve:
        swprintf(text, MessageLength,
                 L"1 to %d pairs of knots:percent with one space between, such as 0:70 40:100 "
                 L"120:120: knots rising from 0 to %d, percents from 0 to %d",
                 MaxCurvePoints, MaxCurveKnots, MaxCurvePercent);
        return;
    case SimKey::GroundBelow:
        FormatHundredths(MaxGroundBelowCm, high);
        swprintf(text, MessageLength,
                 L"metres from 0 to %ls, with at most two decimals, such as 2 or 1.5", high);
        return;
    case SimKey::VrsDescent:
    case SimKey::VrsFull:
    case SimKey::TouchdownFull: {
        const bool touchdown = key == SimKey::TouchdownFull;
        FormatHundredths(touchdown ? LowestTouchdownFullCm : LowestVrsDescentCm, low);
        FormatHundredths(touchdown                   ? MaxTouchdownFullCm
                         : key == SimKey::VrsDescent ? MaxVrsDescentCm
                                                     : MaxVrsFullCm,
                         high);
        swprintf(text, MessageLength,
                 L"metres a second from %ls to %ls, with at most two decimals, such as 1.5", low,
                 high);
        return;
    }
    case SimKey::Vne:
        swprintf(text, MessageLength, L"whole knots from %d to %d, or 0 for none", LowestVne,
                 MaxVne);
        return;
    case SimKey::Shudder:
    case SimKey::Vrs:
    case SimKey::Overspeed:
    case SimKey::Touchdown:
        swprintf(text, MessageLength, L"a whole percent from 0 to %d", MaxCuePercent);
        return;
    default: // no field of the dialog
        text[0] = L'\0';
        return;
    }
}

// What is wrong in the curve's text: the pair at fault, and how.
void DescribeCurveFault(const wchar_t* text, size_t length, wchar_t (&message)[MessageLength]) {
    SpeedCurve unused;
    const CurveCheck check = CheckSpeedCurve(text, length, unused);
    const int quoted = static_cast<int>(std::min<size_t>(check.length, QuotedLength));
    const wchar_t* pair = text + check.at;
    switch (check.fault) {
    case CurveFault::None:
    case CurveFault::Empty:
        swprintf(message, MessageLength, L"The speed curve is empty.");
        return;
    case CurveFault::Spacing:
        swprintf(message, MessageLength,
                 L"The speed curve: one space between pairs, and none at either end.");
        return;
    case CurveFault::NotAPair:
        swprintf(message, MessageLength,
                 L"The speed curve, %.*ls: a pair is whole knots, a colon and a whole percent.",
                 quoted, pair);
        return;
    case CurveFault::KnotsRange:
        swprintf(message, MessageLength, L"The speed curve, %.*ls: knots must be 0 to %d.", quoted,
                 pair, MaxCurveKnots);
        return;
    case CurveFault::PercentRange:
        swprintf(message, MessageLength, L"The speed curve, %.*ls: percent must be 0 to %d.",
                 quoted, pair, MaxCurvePercent);
        return;
    case CurveFault::KnotsNotRising:
        swprintf(message, MessageLength, L"The speed curve, %.*ls: knots must rise above %d.",
                 quoted, pair, check.previousKnots);
        return;
    case CurveFault::TooManyPairs:
        swprintf(message, MessageLength, L"The speed curve has more than %d pairs.",
                 MaxCurvePoints);
        return;
    }
}

// The field's name, what is wrong in its text, and what its rule asks.
void DescribeRefusal(const Field& field, const wchar_t* text, size_t length,
                     wchar_t (&message)[MessageLength]) {
    wchar_t rule[MessageLength];
    DescribeRule(field.key, rule);
    if (field.key == SimKey::SpeedCurve) {
        DescribeCurveFault(text, length, message);
        const size_t used = wcslen(message);
        swprintf(message + used, MessageLength - used, L" It is %ls.", rule);
    } else if (length == 0) {
        swprintf(message, MessageLength, L"%ls is empty: it must be %ls.", field.name, rule);
    } else {
        swprintf(message, MessageLength, L"%ls, %.*ls: must be %ls.", field.name,
                 static_cast<int>(std::min<size_t>(length, QuotedLength)), text, rule);
    }
}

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
    inputContext.shakeMissing = false;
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

size_t FieldText(HWND dialog, const Field& field, wchar_t (&text)[FieldTextLength]) {
    return static_cast<size_t>(GetDlgItemTextW(dialog, field.control, text, FieldTextLength));
}

// Takes the field's text by its rule; false when the rule refuses it.
bool ParseField(HWND dialog, const Field& field, SimSettings& settings) {
    wchar_t text[FieldTextLength];
    const size_t length = FieldText(dialog, field, text);
    return ParseSimKey(field.key, text, length, settings);
}

// Shows the message and puts the field in focus.
void RefuseField(HWND dialog, const Field& field, const wchar_t* message) {
    MessageBoxW(dialog, message, Caption, MB_ICONWARNING | MB_OK);
    HWND edit = GetDlgItem(dialog, field.control);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
}

// Nothing changes until every field keeps its rule.
bool TakeSettings(HWND dialog) {
    const SimSettings& before = couplingState.settings;
    SimSettings read = before;
    wchar_t message[MessageLength];
    for (const Field& field : Fields) {
        wchar_t text[FieldTextLength];
        const size_t length = FieldText(dialog, field, text);
        if (!ParseSimKey(field.key, text, length, read)) {
            DescribeRefusal(field, text, length, message);
            RefuseField(dialog, field, message);
            return false;
        }
    }
    if (read.vrsDescentCm >= read.vrsFullCm) {
        // The field the pilot changed is the one at fault; the other was right before.
        wchar_t descent[CurveTextLength];
        wchar_t full[CurveTextLength];
        FormatHundredths(read.vrsDescentCm, descent);
        FormatHundredths(read.vrsFullCm, full);
        if (read.vrsFullCm == before.vrsFullCm) {
            swprintf(message, MessageLength, L"%ls, %ls: must be below the full descent, %ls.",
                     VrsDescentField.name, descent, full);
            RefuseField(dialog, VrsDescentField, message);
        } else {
            swprintf(message, MessageLength,
                     L"%ls, %ls: must be above the descent it begins at, %ls.", VrsFullField.name,
                     full, descent);
            RefuseField(dialog, VrsFullField, message);
        }
        return false;
    }
    // A key changed is the user's from now on, in place of a line of the file that was refused.
    for (const Field& field : Fields) {
        wchar_t now[SimKeyTextLength];
        wchar_t was[SimKeyTextLength];
        FormatSimKey(field.key, read, now);
        FormatSimKey(field.key, before, was);
        if (wcscmp(now, was) != 0) {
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

// The menu or submenu, at any depth, that holds the item of that command; null when none does.
HMENU MenuHolding(HMENU menu, UINT command) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (GetMenuItemID(menu, i) == command) {
            return menu;
        }
        HMENU submenu = GetSubMenu(menu, i);
        HMENU holding = submenu != nullptr ? MenuHolding(submenu, command) : nullptr;
        if (holding != nullptr) {
            return holding;
        }
    }
    return nullptr;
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
    SimSource source;
    if (FindSourceItem(command, source)) {
        ChooseSource(source);
        return true;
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
    // The items stand together, in the table's order: the first and the last bound the group.
    CheckMenuRadioItem(menu, SourceRows[0].menuId, SourceRows[SourceCount - 1].menuId,
                       RowOf(couplingState.settings.source).menuId, MF_BYCOMMAND);
}

bool AddSourceItems(HMENU menu) {
    HMENU simulator = MenuHolding(menu, IDM_SIM_SETTINGS);
    if (simulator == nullptr) {
        return false;
    }
    for (UINT i = 0; i < SourceCount; ++i) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
        item.fType = MFT_STRING | MFT_RADIOCHECK;
        item.wID = SourceRows[i].menuId;
        item.dwTypeData = const_cast<wchar_t*>(SourceRows[i].item);
        if (!InsertMenuItemW(simulator, i, TRUE, &item)) {
            return false;
        }
    }
    return true;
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
