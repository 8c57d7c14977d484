#include "ui/windows_services.h"

#include <commctrl.h>
#include <dbt.h>

#include <cstring>
#include <cwchar>

namespace {

// Game controllers are HID devices.
constexpr GUID HidInterfaceClass = {
    0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// How long a second start waits for the running Quelna to take its command line.
constexpr UINT HandOverTimeout = 5000;

} // namespace

bool ReadProgramVersion(HINSTANCE instance, wchar_t* text, size_t size) {
    // The version record starts with its length, value length and type, then its key
    // "VS_VERSION_INFO" with the ending zero, then the fixed part on a 4-byte boundary.
    constexpr DWORD FixedPartOffset = 40;
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
    const auto* bytes =
        static_cast<const BYTE*>(loaded != nullptr ? LockResource(loaded) : nullptr);
    if (bytes == nullptr ||
        SizeofResource(instance, found) < FixedPartOffset + sizeof(VS_FIXEDFILEINFO)) {
        return false;
    }
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, bytes + FixedPartOffset, sizeof fixed);
    if (fixed.dwSignature != VS_FFI_SIGNATURE) {
        return false;
    }
    swprintf(text, size, L"%u.%u.%u", HIWORD(fixed.dwProductVersionMS),
             LOWORD(fixed.dwProductVersionMS), HIWORD(fixed.dwProductVersionLS));
    return true;
}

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

bool NotifyIcon(DWORD action, NOTIFYICONDATAW& icon) {
    return Shell_NotifyIconW(action, &icon) != FALSE;
}

HICON LoadSmallIcon(HINSTANCE instance, int resource) {
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(resource), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXSMICON),
                                         GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
}

void ShowMenuAt(HWND window, HMENU menu, POINT at) {
    // Without the foreground the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(window);
    TrackPopupMenuEx(menu, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, window, nullptr);
    // Lets the menu close properly when it was left without a choice.
    PostMessageW(window, WM_NULL, 0, 0);
}

HANDLE ClaimInstance(const wchar_t* name, bool& first) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
    first = mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
    return mutex;
}

bool AwaitInstance(HANDLE mutex, DWORD milliseconds) {
    const DWORD waited = WaitForSingleObject(mutex, milliseconds);
    return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

void ReleaseInstance(HANDLE mutex) {
    if (mutex != nullptr) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
}

void ShowWithoutActivation(HWND window) {
    ShowWindow(window, SW_SHOWNOACTIVATE);
}

bool SendText(HWND window, ULONG_PTR kind, const wchar_t* text) {
    COPYDATASTRUCT data{};
    data.dwData = kind;
    data.cbData = static_cast<DWORD>((wcslen(text) + 1) * sizeof *text);
    data.lpData = const_cast<wchar_t*>(text);
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                               SMTO_ABORTIFHUNG, HandOverTimeout, &answer) != 0 &&
           answer == TRUE;
}
