// The Simulator submenu's commands and the dialog of the coupling's settings.
#pragma once

#include "sim/sim_sample.h"

#include <windows.h>

#include <cstddef>

// Handles a command of the Simulator submenu; false for any other command.
bool OnSimulatorCommand(HWND window, UINT command);
// Puts the table's sources at the head of the Simulator submenu of that menu, as its radio items;
// false when the menu has no such submenu or an item could not be added.
bool AddSourceItems(HMENU menu);
// Marks the source in use among the submenu's radio items of that menu, and names the aircraft
// known in the item of the aircraft's settings, greyed while none is known.
void MarkSimulatorSource(HMENU menu);
// That item's text: "Use these settings for UH-1H", with an "&" of the name doubled.
constexpr size_t AircraftItemLength = 2 * LongestAircraftName + 32;
void NameAircraftItem(const wchar_t* aircraft, wchar_t (&text)[AircraftItemLength]);
INT_PTR CALLBACK SimulatorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
