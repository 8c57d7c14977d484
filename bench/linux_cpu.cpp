/*
 * Finds a process in Linux's /proc and adds up its threads' run time, using Win32 file calls on
 * drive Z:. Both process lookups and the timing go through ReadSmallFile, which gives an empty
 * string for a file that can't be opened, so a thread or process that vanishes mid-scan counts as
 * zero or no match.
 */
#include "linux_cpu.h"

#include <cstdlib>
#include <cstring>

namespace {

std::string Narrowed(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

} // namespace

std::string ReadSmallFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    char text[4096];
    DWORD read = 0;
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    return std::string(text, read);
}

DWORD LinuxProcessOf(const std::wstring& exe) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &entry);
    DWORD found = 0;
    while (search != INVALID_HANDLE_VALUE && found == 0) {
        // Names that don't start with a number, such as "self", parse to 0 and are skipped.
        const DWORD pid = wcstoul(entry.cFileName, nullptr, 10);
        const std::string commandLine =
            pid != 0 ? ReadSmallFile(L"Z:\\proc\\" + std::wstring(entry.cFileName) + L"\\cmdline")
                     : std::string();
        // Arguments in cmdline are separated by NUL bytes, so c_str() ends after the first one,
        // the program's path.
        if (_stricmp(commandLine.c_str(), Narrowed(exe).c_str()) == 0) {
            found = pid;
        }
        if (!FindNextFileW(search, &entry)) {
            break;
        }
    }
    FindClose(search);
    return found;
}

DWORD Wineserver() {
    // The stat line begins with the process id, where strtoul stops.
    return static_cast<DWORD>(strtoul(ReadSmallFile(L"Z:\\proc\\self\\stat").c_str(), nullptr, 10));
}

double RunMs(DWORD pid) {
    const std::wstring tasks = L"Z:\\proc\\" + std::to_wstring(pid) + L"\\task\\";
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((tasks + L"*").c_str(), &entry);
    double ns = 0;
    while (search != INVALID_HANDLE_VALUE) {
        if (entry.cFileName[0] != L'.') {
            // The first field of schedstat is the run time in nanoseconds: "2500000 300 7" adds
            // 2.5 ms.
            ns += strtod(ReadSmallFile(tasks + entry.cFileName + L"\\schedstat").c_str(), nullptr);
        }
        if (!FindNextFileW(search, &entry)) {
            break;
        }
    }
    FindClose(search);
    return ns / 1e6;
}
