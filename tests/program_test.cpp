// Starts the built quelna.exe as a user would and closes it again.
#include "modal_answerer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Runs the built executable in a process of its own and judges it from outside, by its windows,
// its exit code and the settings file it leaves. main turns the path from the command line into
// exePath before any test runs, and Program then starts that executable in the directory it is
// given. A test waits for windows by their class, posts messages to them, waits for the exit and
// only then reads the settings file. The destructor ends a process that is still running, so a
// failed assertion does not leave it behind.
std::wstring exePath;

// A path that starts with a slash is put on drive Z:, where Wine by default shows the root of the
// host's file system: "/build/quelna.exe" becomes "Z:\build\quelna.exe". Any other path only has
// its slashes turned, and an empty one stays empty.
std::wstring WindowsPath(std::wstring path) {
    if (!path.empty() && path[0] == L'/') {
        path = L"Z:" + path;
    }
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return path;
}

struct Program {
    PROCESS_INFORMATION process{};
    HANDLE nul = INVALID_HANDLE_VALUE;
    std::wstring directory;

    explicit Program(const std::wstring& dir) : directory(dir) {
        // The directory may be there from an earlier run, and then this call changes nothing. The
        // old opt.dat is deleted so that the program starts without stored settings.
        CreateDirectoryW(directory.c_str(), nullptr);
        DeleteFileW((directory + L"\\opt.dat").c_str());
        // The program and the services Wine starts for it get no handle on the test's output,
        // which the test runner waits on until its last holder has gone.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherit, OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
        // CreateProcessW may write into the command line, so it gets a string of its own. The
        // quotes keep a path with spaces together as one argument.
        std::wstring commandLine = L"\"" + exePath + L"\"";
        EXPECT_TRUE(CreateProcessW(exePath.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                   nullptr, directory.c_str(), &startup, &process))
            << "cannot start " << std::string(exePath.begin(), exePath.end());
    }
    ~Program() {
        // The handle is still null when the process could not be started, and then there is
        // nothing to end or close.
        if (process.hProcess != nullptr) {
            // A wait of 0 ms only asks for the state: WAIT_TIMEOUT means that the process is still
            // running.
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process.hProcess, 99);
            }
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        if (nul != INVALID_HANDLE_VALUE) {
            CloseHandle(nul);
        }
    }

    // Waits for a visible top-level window of the program with that class.
    HWND WaitForWindow(const wchar_t* className, DWORD timeoutMs = 20000) const {
        // The callback is a plain function pointer and can capture nothing, so what it looks for
        // and what it finds travel through its LPARAM.
        struct Search {
            DWORD processId;
            const wchar_t* className;
            HWND found;
        } search{process.dwProcessId, className, nullptr};
        // Only the sleeps are counted, not the time the enumeration takes: the default of 20000 ms
        // gives 1000 looks, 20 ms apart.
        for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
            EnumWindows(
                [](HWND window, LPARAM param) -> BOOL {
                    auto* s = reinterpret_cast<Search*>(param);
                    DWORD owner = 0;
                    GetWindowThreadProcessId(window, &owner);
                    wchar_t name[64] = {};
                    GetClassNameW(window, name, 64);
                    if (owner == s->processId && IsWindowVisible(window) &&
                        std::wstring(name) == s->className) {
                        s->found = window;
                        // FALSE stops at the first match. EnumWindows then returns FALSE too, so
                        // the outcome is read from search.found.
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr) {
                return search.found;
            }
            Sleep(20);
        }
        return nullptr;
    }

    // A process that does not end in time gives STILL_ACTIVE, which is not 0, so a test that
    // expects exit code 0 fails on a hang as well.
    DWORD WaitForExit(DWORD timeoutMs = 20000) const {
        if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
            return STILL_ACTIVE;
        }
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }

    // The buffer is larger than the 28 bytes expected, so a longer file shows up in the
    // comparison. A file that cannot be opened gives an empty vector.
    std::vector<unsigned char> SettingsFile() const {
        std::vector<unsigned char> bytes(64);
        DWORD read = 0;
        HANDLE file = CreateFileW((directory + L"\\opt.dat").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
            CloseHandle(file);
        }
        bytes.resize(read);
        return bytes;
    }
};

std::wstring WorkDirectory(const wchar_t* name) {
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    return std::wstring(current) + L"\\" + name;
}

TEST(Program, WindowAppearsAndClosingEndsWithExitCodeZero) {
    Program program(WorkDirectory(L"first-start"));
    HWND window = program.WaitForWindow(L"QUELNA");
    ASSERT_NE(window, nullptr) << "no main window appeared";
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"Quelna");

    // No joystick is attached here, so the first tick reports it.
    HWND box = program.WaitForWindow(L"#32770");
    ASSERT_NE(box, nullptr) << "no message box about the missing joystick";
    const ModalBox shown = ReadBox(box);
    EXPECT_EQ(shown.caption, L"VUZozaz");
    EXPECT_TRUE(shown.Shows(L"No Joystick found.The sample will now exit."));
    // This is what a click on OK sends to the box. Posting returns at once, without waiting for
    // the other process to handle it.
    PostMessageW(box, WM_COMMAND, IDOK, 0);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0u);

    const std::vector<unsigned char> initialSettings = {0x09, 0xB5, 0xA4, 0x08, 0, 0, 0,    0, 0, 0,
                                                        0,    0,    0x2D, 0,    0, 0, 0x50, 0, 0, 0,
                                                        0,    0,    0,    0,    0, 1, 0,    0};
    EXPECT_EQ(program.SettingsFile(), initialSettings);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so the path is the first
    // argument left.
    if (argc < 2) {
        fprintf(stderr, "usage: program_test PATH-TO-quelna.exe\n");
        return 2;
    }
    std::string path = argv[1];
    exePath = WindowsPath(std::wstring(path.begin(), path.end()));
    return RUN_ALL_TESTS();
}
