/*
 * Builds the main window with its controls and runs the About box. RegisterMainWindowClass has to
 * run before CreateMainWindow, which makes a window of that class; both take the class name from
 * viewState, and the second its title too, so these must be filled in beforehand. The handles of
 * the window and its controls are kept in viewState for later use.
 */
#include "ui/main_window.h"

#include "ui/resources/resource.h"
#include "ui/simulator_dialog.h"
#include "ui/windows_services.h"

#include <commctrl.h>

#include <cwchar>
#include <iterator>

ViewState viewState;

namespace {

constexpr DWORD MainWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int MainWindowWidth = 375;
constexpr int MainWindowHeight = 165;
constexpr DWORD ChildStyle = WS_CHILD | WS_VISIBLE;
constexpr int ButtonRows = 32;
constexpr int SliderMaximum = 100;
constexpr int SliderStart = 55;

// Needs viewState.mainWindow and moduleInstance set. The null menu argument gives each child the
// identifier 0, so their messages can be told apart by window handle, not by number.
HWND CreateChild(const wchar_t* className, const wchar_t* text, DWORD style, int x, int y,
                 int width, int height) {
    return CreateWindowExW(0, className, text, ChildStyle | style, x, y, width, height,
                           viewState.mainWindow, nullptr, viewState.moduleInstance, nullptr);
}

// One strength row: a label, a read-only number box and a slider from 0 to 100 at 55.
void CreateStrengthRow(const wchar_t* label, int y, HWND& edit, HWND& slider) {
    CreateChild(L"static", label, 0, 3, y, 130, 20);
    edit = CreateChild(L"Edit", L"55", ES_NUMBER | ES_READONLY, 135, y, 30, 20);
    slider = CreateChild(TRACKBAR_CLASSW, nullptr, TBS_ENABLESELRANGE, 168, y, 200, 20);
    SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, SliderMaximum));
    SendMessageW(slider, TBM_SETPAGESIZE, 0, 1);
    // Marks the whole range as selected; FALSE skips the redraw, which the TBM_SETPOS below
    // brings.
    SendMessageW(slider, TBM_SETSEL, FALSE, MAKELPARAM(0, SliderMaximum));
    // SliderStart and the edit's literal "55" have to be changed together.
    SendMessageW(slider, TBM_SETPOS, TRUE, SliderStart);
}

void ShowVersion(HWND aboutBox) {
    wchar_t version[32];
    wchar_t text[48];
    if (ReadProgramVersion(viewState.moduleInstance, version, std::size(version))) {
        // At most 8 units of "Version ", 31 of the version and the terminator: 40 of the 48.
        swprintf(text, std::size(text), L"Version %ls", version);
        SetDlgItemTextW(aboutBox, IDC_ABOUT_VERSION, text);
    }
}

} // namespace

void RegisterMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_QUELNA));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour stands in for a brush as its index plus one, so that index 0 is not taken
    // for no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_MENU + 1);
    windowClass.lpszMenuName = MAKEINTRESOURCEW(IDC_QUELNA);
    windowClass.lpszClassName = viewState.windowClassName;
    windowClass.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMALL));
    RegisterClassExW(&windowClass);
}

bool CreateMainWindow(HINSTANCE instance, bool inTray) {
    viewState.moduleInstance = instance;
    // The window procedure already receives messages during this call, before viewState.mainWindow
    // is set.
    HWND window = CreateWindowExW(0, viewState.windowClassName, viewState.windowTitle,
                                  MainWindowStyle, CW_USEDEFAULT, 0, MainWindowWidth,
                                  MainWindowHeight, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return false;
    }
    viewState.mainWindow = window;
    AddSourceItems(GetMenu(window));
    // Shown without taking activation from the simulator that has it.
    if (!inTray) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
        UpdateWindow(window);
    }

    // A drop-down's height, 255 here, includes its opened list.
    viewState.deviceList = CreateChild(L"combobox", L"", CBS_DROPDOWNLIST, 3, 3, 300, 255);
    viewState.buttonList =
        CreateChild(L"combobox", L"", WS_VSCROLL | CBS_DROPDOWNLIST, 305, 3, 50, 255);
    for (int i = 1; i <= ButtonRows; ++i) {
        wchar_t text[12];
        swprintf(text, sizeof text / sizeof text[0], L"%i", i);
        SendMessageW(viewState.buttonList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // Row 0 reads "1": a row's index is one less than the number it shows.
    SendMessageW(viewState.buttonList, CB_SETCURSEL, 0, 0);

    // The trackbar class has to be registered before the first slider is made.
    InitTrackbarControls();
    CreateStrengthRow(L"Spring Force\t%", 33, viewState.springEdit, viewState.springSlider);
    CreateStrengthRow(L"Damper Force\t%", 53, viewState.damperEdit, viewState.damperSlider);
    CreateStrengthRow(L"Friction Force\t%", 73, viewState.frictionEdit, viewState.frictionSlider);

    // BS_CHECKBOX does not toggle itself on a click; the mark changes only when code sets it.
    viewState.swapCheckBox =
        CreateChild(L"button", L"Swap Axis", BS_CHECKBOX | BS_LEFTTEXT, 3, 93, 90, 20);
    return true;
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        ShowVersion(dialog);
        return TRUE;
    case WM_COMMAND:
        // Esc and the close box arrive as IDCANCEL.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}
