// The Simulator submenu's commands and the dialog of the coupling's settings.
#pragma once

#include <windows.h>

// Handles a command of the Simulator submenu; false for any other command.
bool OnSimulatorCommand(HWND window, UINT command);
// Marks the source in use among the submenu's radio items of that menu, and greys the item of
// the aircraft's settings while no aircraft is known.
void MarkSimulatorSource(HMENU menu);
INT_PTR CALLBACK SimulatorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
