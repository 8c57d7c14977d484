// Bringing DirectInput up and taking it down again.
#pragma once

#include <windows.h>

void InitForceFeedback(bool firstRun);
HRESULT InitDirectInput();
bool FreeDirectInput();
// Tells the user that the settings could not be stored, and why.
void ReportFailedSave();
