// Bringing DirectInput up and taking it down again.
#pragma once

#include <windows.h>

// Whether a cycle tells the user what went wrong. One that follows the hardware by itself
// says nothing in mid-flight: a failed save is kept for the next cycle from the menu or the quit.
enum class Reports { Shown, Kept };

// Between acquiring a force-feedback device and starting its effects.
constexpr DWORD AcquirePause = 100;

// The first run shows the stored settings, or the defaults, before any box of the
// initialization, which may wait for a stick: what the window shows is what is used.
// Shows the settings the run will use, the stored ones or the defaults, before any box: once,
// before the first box of the run.
void ShowStoredSettings();
void InitForceFeedback(bool firstRun);
// The release, when asked for, and the initialization with all that follows it. A quiet cycle
// (Kept) is the program's own, following the hardware: it also keeps the trim point. With
// `nextSettingsFile`, the settings are stored in the file in use and that file is taken next.
void RunCycle(bool release, Reports reports, const wchar_t* nextSettingsFile = nullptr);
// The cycle of "&Init DirectInput" that stores the settings in the file in use and then takes
// the settings file at `path`.
void SwitchSettingsFile(const wchar_t* path);
HRESULT InitDirectInput(Reports reports = Reports::Shown);
bool FreeDirectInput();
// Tells the user, once, why the settings could not be stored; nothing when they could.
void ReportFailedSave();
// Tells the user, once, of a companion file that a save kept aside because it could not be read:
// by a box while the window is shown, or once it has gone at the quit; by the notice's balloon
// while it is hidden, or `inFlight`, where no box may stop the ticks.
void ReportSetAside(bool inFlight);
