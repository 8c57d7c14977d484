#include "ui/windows_services.h"

#include <commctrl.h>
#include <dbt.h>

namespace {

// Game controllers are HID devices.
constexpr GUID HidInterfaceClass = {
    0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

} // namespace

void InitTrackbarControls() {
    // The trackbar class exists only once the common controls are initialized for it.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_BAR_CLASSES;
    InitCommonControlsEx(&controls);
}

HDEVNOTIFY WatchDevices(HWND window) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = HidInterfaceClass;
    return RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void StopWatchingDevices(HDEVNOTIFY notification) {
    if (notification != nullptr) {
        UnregisterDeviceNotification(notification);
    }
}
