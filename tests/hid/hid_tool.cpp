// Sets the virtual HID devices up for the tests' Wine environment, and says what it finds:
//   quelna_hid_tool install INF    registers both devices and installs their drivers
//   quelna_hid_tool wait SECONDS   waits until both HID interfaces are present
//   quelna_hid_tool list           the HID interfaces present
//   quelna_hid_tool away|back stick|throttle
#include "hid_devices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Install and Wait go through the devices in this order, so the stick comes first in both. A
// device added here is covered by both commands, but the away and back commands pick theirs by
// name in main.
constexpr HidDevice Devices[] = {HidDevice::Stick, HidDevice::Throttle};

// Makes the INF's path absolute against the current directory, once, and hands the same path to
// both installations. A failure is printed and remembered in the status, but the loop goes on, so
// one run shows the errors of both devices.
int Install(const char* inf) {
    wchar_t path[MAX_PATH];
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, inf, -1, wide, MAX_PATH);
    GetFullPathNameW(wide, MAX_PATH, path, nullptr);
    int status = 0;
    for (HidDevice device : Devices) {
        const std::string error = InstallHidDevice(device, path);
        if (!error.empty()) {
            std::printf("installing %s: %s\n", NameOf(device), error.c_str());
            status = 1;
        }
    }
    return status;
}

// The limit holds for each device in turn, not for the whole call: with 30 seconds, a stick that
// appears after 20 still leaves the throttle its full 30. The first device that runs out of time
// ends the wait with 1, and the interfaces that are present are printed to show what was found
// instead.
int Wait(int seconds) {
    for (HidDevice device : Devices) {
        const ULONGLONG start = GetTickCount64();
        if (!WaitForHidInterface(device, true, static_cast<DWORD>(seconds) * 1000)) {
            std::printf("%s has no HID interface after %d s; present:\n%s", NameOf(device), seconds,
                        ListHidInterfaces().c_str());
            return 1;
        }
        std::printf("%s present after %llu ms\n", NameOf(device), GetTickCount64() - start);
    }
    return 0;
}

} // namespace

// The exit status is 0 for success, 1 for a command that ran and failed, and 2 for arguments that
// match no command. Each command also checks the argument count, so a missing or extra argument
// ends at the usage text.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "install") == 0) {
        return Install(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "wait") == 0) {
        return Wait(std::atoi(argv[2]));
    }
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
        std::printf("%s", ListHidInterfaces().c_str());
        return 0;
    }
    if (argc == 3 && (std::strcmp(argv[1], "away") == 0 || std::strcmp(argv[1], "back") == 0)) {
        // Only the exact word "throttle" selects the throttle; other words select the stick.
        const HidDevice device =
            std::strcmp(argv[2], "throttle") == 0 ? HidDevice::Throttle : HidDevice::Stick;
        // Both calls report failure as text, and an empty string means success, which the printed
        // word and the exit status below rely on.
        const std::string error = std::strcmp(argv[1], "away") == 0
                                      ? TakeAwayHidDevice(device)
                                      : BringBackHidDevice(device, L"quelna_hid.inf");
        std::printf("%s\n", error.empty() ? "done" : error.c_str());
        return error.empty() ? 0 : 1;
    }
    std::fprintf(stderr, "usage: quelna_hid_tool install INF | wait SECONDS | list | "
                         "away|back stick|throttle\n");
    return 2;
}
