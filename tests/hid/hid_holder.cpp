// Another program that holds the virtual stick: it acquires it exclusively, in the background,
// with a window of its own, then sets the event named first on its command line, and lets the
// stick go when the second event is set (or after a minute at most). Its exit code is the
// result of its Acquire.
//   quelna_hid_holder READY-EVENT RELEASE-EVENT
#define DIRECTINPUT_VERSION 0x0800
#include <dinput.h>
#include <windows.h>

#include <string>

namespace {

constexpr DWORD LongestHold = 60000;

struct Found {
    GUID instance{};
    bool found = false;
};

BOOL CALLBACK OnDevice(const DIDEVICEINSTANCEW* instance, void* context) {
    auto* found = static_cast<Found*>(context);
    if (std::wstring(instance->tszInstanceName) == L"Quelna virtual stick") {
        found->instance = instance->guidInstance;
        found->found = true;
        return DIENUM_STOP;
    }
    return DIENUM_CONTINUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        return 2;
    }
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, argv[2]);
    HWND window = CreateWindowExW(0, L"STATIC", L"Quelna stick holder", WS_OVERLAPPED | WS_VISIBLE,
                                  0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    IDirectInput8W* input = nullptr;
    IDirectInputDevice8W* device = nullptr;
    Found found;
    HRESULT result =
        DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
                           reinterpret_cast<void**>(&input), nullptr);
    if (SUCCEEDED(result)) {
        result = input->EnumDevices(DI8DEVCLASS_GAMECTRL, OnDevice, &found, DIEDFL_ATTACHEDONLY);
    }
    if (SUCCEEDED(result)) {
        result = found.found ? input->CreateDevice(found.instance, &device, nullptr) : E_FAIL;
    }
    if (SUCCEEDED(result)) {
        device->SetDataFormat(&c_dfDIJoystick2);
        result = device->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_BACKGROUND);
    }
    if (SUCCEEDED(result)) {
        result = device->Acquire();
    }
    SetEvent(ready);
    const ULONGLONG deadline = GetTickCount64() + LongestHold;
    while (GetTickCount64() < deadline &&
           MsgWaitForMultipleObjects(1, &release, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
    if (device != nullptr) {
        device->Unacquire();
        device->Release();
    }
    if (input != nullptr) {
        input->Release();
    }
    DestroyWindow(window);
    return static_cast<int>(result);
}
