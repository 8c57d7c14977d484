// The main window with its controls and menu, and the About box.
#pragma once

#include "settings/settings_file.h"

#include <windows.h>

constexpr int TitleLength = 100;

struct ViewState {
    wchar_t windowTitle[TitleLength];
    wchar_t windowClassName[TitleLength];
    HINSTANCE moduleInstance;
    HWND mainWindow;
    HMENU mainMenu;
    HMENU forceFeedbackMenu; // found in mainMenu when first shown
    HDEVNOTIFY deviceNotification;
    HWND deviceList;
    HWND buttonList;
    HWND springEdit;
    HWND damperEdit;
    HWND frictionEdit;
    HWND springSlider;
    HWND damperSlider;
    HWND frictionSlider;
    HWND swapCheckBox;
    SettingsRecord viewSettings;
};

extern ViewState viewState;

void RegisterMainWindowClass(HINSTANCE instance);
// In the tray, the window starts hidden, with the notification-area icon only.
bool CreateMainWindow(HINSTANCE instance, bool inTray = false);
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The settings in force, in the controls and the menu's mark.
void ShowSettings();
// The settings and the controllers listed, in the window, its menus and the tray.
void RefreshView();
