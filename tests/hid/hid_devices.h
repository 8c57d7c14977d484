// The virtual HID devices as Windows sees them: installed from the INF through SetupAPI,
// waited for until their HID interface is there, and taken away and brought back as a cable
// would.
#pragma once

#include "hid_stick_protocol.h"

#include <windows.h>

#include <string>

enum class HidDevice { Stick, Throttle };

struct HidDeviceFacts {
    const wchar_t* hardwareId;   // as the INF names it
    const wchar_t* instanceId;   // the root-enumerated device
    const wchar_t* interfaceTag; // what its HID interface's path holds, in lower case
    const wchar_t* inputFile;
    const wchar_t* logFile;
    const wchar_t* productName; // what DirectInput calls it
};

const HidDeviceFacts& FactsOf(HidDevice device);
const char* NameOf(HidDevice device);

// Registers the device and installs its driver from the INF; an empty text, or what failed.
std::string InstallHidDevice(HidDevice device, const std::wstring& infPath);

// The path of the device's HID interface when it is present; empty otherwise.
std::wstring HidInterfacePath(HidDevice device);
// Waits, looking every 20 ms, until the interface is present (or, with `present` false, gone);
// false when it was not within the time.
bool WaitForHidInterface(HidDevice device, bool present, DWORD timeoutMs);
// Every HID interface present, one per line, for failure messages.
std::string ListHidInterfaces();

// Takes the device away as an unplugged cable does, or brings it back, through SetupAPI: Wine
// cannot disable a device (DIF_PROPERTYCHANGE), so the device is removed (DIF_REMOVE) and
// registered and installed again. An empty text, or what failed.
std::string TakeAwayHidDevice(HidDevice device);
std::string BringBackHidDevice(HidDevice device, const std::wstring& infPath);
