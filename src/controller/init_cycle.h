// Bringing DirectInput up and taking it down again.
#pragma once

#include <windows.h>

// Whether a cycle tells the user what went wrong. One that follows the hardware by itself
// says nothing in mid-flight: a failed save is kept for the next cycle from the menu or the quit.
enum class Reports { Shown, Kept };

void InitForceFeedback(bool firstRun);
// Runs the cycle of "&Init DirectInput", quietly, when the attached controllers are no longer
// those in the table.
void FollowControllers();
// The cycle of "&Init DirectInput" that stores the settings in the file in use and then takes
// the settings file at `path`.
void SwitchSettingsFile(const wchar_t* path);
HRESULT InitDirectInput(Reports reports = Reports::Shown);
bool FreeDirectInput();
// Tells the user, once, why the settings could not be stored; nothing when they could.
void ReportFailedSave();
