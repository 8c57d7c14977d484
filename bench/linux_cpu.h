// CPU time as Linux counts it, read through Wine's Z: drive. Wine's GetProcessTimes gives no
// usable figure for another process (it does not advance), and GetThreadTimes counts in 10 ms
// steps, coarse for a program that runs well under 100 ms in 10 s. Linux keeps, per thread, the
// nanoseconds it has run (user and kernel together) in /proc, which Wine shows as Z:\proc.
#pragma once

#include <windows.h>

#include <string>

// A small file whole, or empty.
std::string ReadSmallFile(const std::wstring& path);
// The Linux process that runs the Windows program started from `exe` (Wine puts the program's
// Windows path first on the process's command line); 0 when there is none.
DWORD LinuxProcessOf(const std::wstring& exe);
// The prefix's wineserver: Wine opens files in its server, so there /proc/self is the server.
DWORD Wineserver();
// The time all threads of the Linux process have run so far, in ms.
double RunMs(DWORD pid);
