// Bringing DirectInput up and taking it down again.
#pragma once

#include <windows.h>

void InitForceFeedback(bool firstRun);
HRESULT InitDirectInput();
bool FreeDirectInput();
