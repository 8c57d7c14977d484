// The Windows services that rooms below the window take: the program's pause, and the boxes that
// a cycle shows and waits on.
#pragma once

#include <windows.h>

// Waits the given time, also where the system timer ticks coarsely.
void Pause(DWORD milliseconds);
// A message box with no owner, as MessageBoxW shows it, whose news the program may find out of
// date while it is open: WithdrawBoxes then closes it as if OK had been pressed.
int ShowWithdrawableBox(const wchar_t* text, const wchar_t* caption, UINT style);
bool WithdrawableBoxOpen();
// Closes every withdrawable box still open, the boxes of nested cycles too.
void WithdrawBoxes();
