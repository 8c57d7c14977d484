/*
 * Installs, finds, waits for, removes and reinstalls the two virtual HID devices through SetupAPI.
 * The constants of each device sit in one fixed record that FactsOf picks, and the other functions
 * take their ids and path tag from there. Installing registers a root device and then binds the
 * INF's driver to its hardware id, while presence is judged separately, by walking the HID
 * interfaces and matching their paths. Operations that can fail return an empty string on success
 * or the failed step with its Windows error code.
 */
#include "hid_devices.h"

extern "C" {
#include <hidsdi.h>
}
#include <newdev.h>
#include <setupapi.h>

#include <algorithm>
#include <cwctype>

namespace {

// The written \0 and the literal's own terminator together end the hardware id list. The interface
// tag must stay in lower case, because HidInterfacePath lowers each path before searching it.
const HidDeviceFacts StickFacts = {L"QUELNA\\HID_STICK\0",   L"ROOT\\QUELNA_HID_STICK\\0000",
                                   L"hid#quelna_hid_stick#", HID_STICK_INPUT_FILE,
                                   HID_STICK_LOG_FILE,       L"Quelna virtual stick"};
const HidDeviceFacts ThrottleFacts = {
    L"QUELNA\\HID_THROTTLE\0",   L"ROOT\\QUELNA_HID_THROTTLE\\0000",
    L"hid#quelna_hid_throttle#", HID_THROTTLE_INPUT_FILE,
    HID_THROTTLE_LOG_FILE,       L"Quelna virtual throttle"};

// Cuts each wide character to a char, so only ASCII text comes through unchanged.
std::string Narrowed(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Reads the thread's last error, so call it right after the failing call, before another API call
// can overwrite the code.
std::string Failed(const char* what) {
    return std::string(what) + " failed, error " + std::to_string(GetLastError());
}

// Calls `each` with the path of every HID interface present, until it returns true.
template <typename Each> void ForEachHidInterface(Each each) {
    GUID hid;
    HidD_GetHidGuid(&hid);
    HDEVINFO set =
        SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) {
        return;
    }
    SP_DEVICE_INTERFACE_DATA entry{};
    // SetupAPI rejects the structure unless its size is filled in first.
    entry.cbSize = sizeof entry;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hid, i, &entry); ++i) {
        // The detail structure ends in a path of variable length; the union gives it room and the
        // right alignment. An interface whose path does not fit is skipped.
        union {
            SP_DEVICE_INTERFACE_DETAIL_DATA_W detail;
            char space[2048];
        } buffer;
        // This is the size of the fixed structure, not of the buffer, which is passed separately
        // below.
        buffer.detail.cbSize = sizeof buffer.detail;
        if (SetupDiGetDeviceInterfaceDetailW(set, &entry, &buffer.detail, sizeof buffer, nullptr,
                                             nullptr) &&
            each(std::wstring(buffer.detail.DevicePath))) {
            // Leaves the loop rather than the function, so that the set is still destroyed.
            break;
        }
    }
    SetupDiDestroyDeviceInfoList(set);
}

// The device's own entry, in a set of its own; `set` is INVALID_HANDLE_VALUE when it is not
// known.
struct DeviceEntry {
    HDEVINFO set = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA data{};
    explicit DeviceEntry(HidDevice device) {
        data.cbSize = sizeof data;
        set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
        if (set != INVALID_HANDLE_VALUE &&
            !SetupDiOpenDeviceInfoW(set, FactsOf(device).instanceId, nullptr, 0, &data)) {
            // A failed open ends in the same state as a failed list, so callers have one value to
            // test and the destructor frees nothing twice.
            SetupDiDestroyDeviceInfoList(set);
            set = INVALID_HANDLE_VALUE;
        }
    }
    ~DeviceEntry() {
        if (set != INVALID_HANDLE_VALUE) {
            SetupDiDestroyDeviceInfoList(set);
        }
    }
    // A copy would destroy the same set a second time.
    DeviceEntry(const DeviceEntry&) = delete;
    DeviceEntry& operator=(const DeviceEntry&) = delete;
};

} // namespace

const HidDeviceFacts& FactsOf(HidDevice device) {
    return device == HidDevice::Stick ? StickFacts : ThrottleFacts;
}

const char* NameOf(HidDevice device) {
    return device == HidDevice::Stick ? "the virtual stick" : "the virtual throttle";
}

std::string InstallHidDevice(HidDevice device, const std::wstring& infPath) {
    const HidDeviceFacts& facts = FactsOf(device);
    HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (set == INVALID_HANDLE_VALUE) {
        return Failed("SetupDiCreateDeviceInfoList");
    }
    SP_DEVINFO_DATA entry{};
    entry.cbSize = sizeof entry;
    std::string error;
    GUID system = {0x4d36e97d, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
    // A device that is already registered is no error: its registration is left as it is and only
    // the driver is installed again.
    if (SetupDiCreateDeviceInfoW(set, facts.instanceId, &system, nullptr, nullptr, 0, &entry)) {
        // The hardware id list ends with an empty string: two terminators.
        const DWORD size = static_cast<DWORD>((wcslen(facts.hardwareId) + 2) * sizeof(wchar_t));
        // For the stick, wcslen stops after 16 characters, so the size is (16 + 2) * 2 = 36 bytes.
        if (!SetupDiSetDeviceRegistryPropertyW(set, &entry, SPDRP_HARDWAREID,
                                               reinterpret_cast<const BYTE*>(facts.hardwareId),
                                               size)) {
            error = Failed("SetupDiSetDeviceRegistryPropertyW");
        } else if (!SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &entry)) {
            error = Failed("DIF_REGISTERDEVICE");
        }
    } else if (GetLastError() != ERROR_DEVINST_ALREADY_EXISTS) {
        error = Failed("SetupDiCreateDeviceInfoW");
    }
    // The error text was built above, so this call cannot change the code it reports.
    SetupDiDestroyDeviceInfoList(set);
    if (!error.empty()) {
        return error;
    }
    BOOL reboot = FALSE;
    // Works on present devices with this hardware id, hence after the registration. The force flag
    // installs the INF's driver even over a better match.
    if (!UpdateDriverForPlugAndPlayDevicesW(nullptr, facts.hardwareId, infPath.c_str(),
                                            INSTALLFLAG_FORCE, &reboot)) {
        return Failed("UpdateDriverForPlugAndPlayDevicesW");
    }
    return "";
}

std::wstring HidInterfacePath(HidDevice device) {
    const std::wstring tag = FactsOf(device).interfaceTag;
    std::wstring found;
    ForEachHidInterface([&](std::wstring path) {
        std::transform(path.begin(), path.end(), path.begin(),
                       [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
        if (path.find(tag) != std::wstring::npos) {
            found = path;
            return true;
        }
        return false;
    });
    return found;
}

bool WaitForHidInterface(HidDevice device, bool present, DWORD timeoutMs) {
    // The first look comes before any check of the time, so a timeout of 0 still looks once. With
    // 50 ms the looks fall at about 0, 20 and 40 ms.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    do {
        // With `present` true a non-empty path ends the wait; with false, an empty one does.
        if (HidInterfacePath(device).empty() != present) {
            return true;
        }
        Sleep(20);
    } while (GetTickCount64() < deadline);
    return false;
}

std::string ListHidInterfaces() {
    std::string list;
    ForEachHidInterface([&](const std::wstring& path) {
        list += Narrowed(path) + "\n";
        // Returning false keeps the walk going to the last interface.
        return false;
    });
    return list.empty() ? "(no HID interface)\n" : list;
}

std::string TakeAwayHidDevice(HidDevice device) {
    DeviceEntry entry(device);
    if (entry.set == INVALID_HANDLE_VALUE) {
        return Failed("SetupDiOpenDeviceInfoW");
    }
    if (!SetupDiCallClassInstaller(DIF_REMOVE, entry.set, &entry.data)) {
        return Failed("DIF_REMOVE");
    }
    return "";
}

std::string BringBackHidDevice(HidDevice device, const std::wstring& infPath) {
    // After a removal the device is no longer registered, so the whole installation runs again and
    // needs the INF path.
    return InstallHidDevice(device, infPath);
}
