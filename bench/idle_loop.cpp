// The benchmark's CPU yardsticks: one window and the program's message loop, for the number of
// seconds on the command line (12 when none is given). The queue is drained, then the loop makes
// the DirectInput calls named after the seconds (see idle_loop.h), then pauses 50 ms with the
// program's own Pause. With no calls named it is the bare loop and never touches DirectInput;
// with the calls of a trimmer mode, made through the virtual joystick beside it, it does what
// the program does per tick but for the program's own logic.
//   idle_loop SECONDS [TITLE [CALLS]]
#include "idle_loop.h"
#include "platform/windows_services.h"

#define DIRECTINPUT_VERSION 0x0800
#include <dinput.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD TickPause = 50; // as the program's loop
constexpr int DefaultSeconds = 12;
constexpr int MaxDevices = 8;

LRESULT pauses = 0;

LRESULT CALLBACK IdleWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case IdleLoopCountMessage:
        return pauses;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

struct Call {
    wchar_t kind;
    int device;
};

// The game controllers, in the order DirectInput lists them, acquired as the program does.
struct Controllers {
    IDirectInput8W* root = nullptr;
    std::vector<GUID> instances;
    IDirectInputDevice8W* devices[MaxDevices] = {};
    IDirectInputEffect* springs[MaxDevices] = {};
    DIJOYSTATE2 state{};
    DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG direction[2] = {0, 0};
    DICONDITION conditions[2] = {{0, 4500, 4500, 10000, 10000, 0},
                                 {0, 4500, 4500, 10000, 10000, 0}};
    DIEFFECT effect{};
};

BOOL CALLBACK OnDevice(const DIDEVICEINSTANCEW* instance, void* context) {
    static_cast<Controllers*>(context)->instances.push_back(instance->guidInstance);
    return DIENUM_CONTINUE;
}

// Opens each device that a call names, and the spring of each that a spring call names.
bool Open(Controllers& c, const std::vector<Call>& calls, HWND window, HINSTANCE instance) {
    if (FAILED(DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                  reinterpret_cast<void**>(&c.root), nullptr)) ||
        FAILED(c.root->EnumDevices(DI8DEVCLASS_GAMECTRL, OnDevice, &c, DIEDFL_ATTACHEDONLY))) {
        return false;
    }
    c.effect.dwSize = sizeof c.effect;
    c.effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
    c.effect.dwDuration = INFINITE;
    c.effect.dwGain = DI_FFNOMINALMAX;
    c.effect.dwTriggerButton = DIEB_NOTRIGGER;
    c.effect.cAxes = 2;
    c.effect.rgdwAxes = c.axes;
    c.effect.rglDirection = c.direction;
    c.effect.cbTypeSpecificParams = sizeof c.conditions;
    c.effect.lpvTypeSpecificParams = c.conditions;
    // As the program does: exclusive for the force-feedback device, whose spring is sent, and
    // shared for the others.
    bool forceFeedback[MaxDevices] = {};
    for (const Call& call : calls) {
        const int k = call.device;
        if (k < 0 || k >= MaxDevices || static_cast<size_t>(k) >= c.instances.size()) {
            return false;
        }
        forceFeedback[k] = forceFeedback[k] || call.kind == SpringCall;
    }
    for (const Call& call : calls) {
        const int k = call.device;
        if (c.devices[k] == nullptr) {
            if (FAILED(c.root->CreateDevice(c.instances[k], &c.devices[k], nullptr))) {
                return false;
            }
            c.devices[k]->SetDataFormat(&c_dfDIJoystick2);
            c.devices[k]->SetCooperativeLevel(
                window,
                (forceFeedback[k] ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE) | DISCL_BACKGROUND);
            c.devices[k]->Acquire();
        }
        if (call.kind == SpringCall && c.springs[k] == nullptr &&
            FAILED(c.devices[k]->CreateEffect(GUID_Spring, &c.effect, &c.springs[k], nullptr))) {
            return false;
        }
    }
    return true;
}

void Close(Controllers& c) {
    for (int k = 0; k < MaxDevices; ++k) {
        if (c.springs[k] != nullptr) {
            c.springs[k]->Release();
        }
        if (c.devices[k] != nullptr) {
            c.devices[k]->Unacquire();
            c.devices[k]->Release();
        }
    }
    if (c.root != nullptr) {
        c.root->Release();
    }
}

void MakeCalls(Controllers& c, const std::vector<Call>& calls) {
    for (const Call& call : calls) {
        switch (call.kind) {
        case PollCall:
            c.devices[call.device]->Poll();
            break;
        case StateCall:
            c.devices[call.device]->GetDeviceState(sizeof c.state, &c.state);
            break;
        case AcquireOnly:
            break;
        default:
            c.springs[call.device]->SetParameters(&c.effect, DIEP_TYPESPECIFICPARAMS | DIEP_START);
            break;
        }
    }
}

// "P1 G1 P0 G0 S0" and the like; false for a call it does not know.
bool ParseCalls(int argc, wchar_t** argv, std::vector<Call>& calls) {
    for (int i = 3; i < argc; ++i) {
        const wchar_t kind = argv[i][0];
        if (kind != AcquireOnly && kind != PollCall && kind != StateCall && kind != SpringCall) {
            return false;
        }
        calls.push_back({kind, _wtoi(argv[i] + 1)});
    }
    return true;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const int seconds = argc > 1 ? _wtoi(argv[1]) : DefaultSeconds;
    const std::wstring title = argc > 2 ? argv[2] : L"Idle loop";
    std::vector<Call> calls;
    if (!ParseCalls(argc, argv, calls)) {
        return 2;
    }

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = IdleWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_MENU + 1);
    windowClass.lpszClassName = IdleLoopClass;
    RegisterClassExW(&windowClass);
    // The program's window size and style, shown the same way.
    HWND window =
        CreateWindowExW(0, IdleLoopClass, title.c_str(), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                        CW_USEDEFAULT, 0, 375, 165, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    Controllers controllers;
    if (!calls.empty() && !Open(controllers, calls, window, instance)) {
        return 3;
    }

    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    MSG message;
    int code = 0;
    for (;;) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                code = static_cast<int>(message.wParam);
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        if (GetTickCount64() >= end) {
            break;
        }
        MakeCalls(controllers, calls);
        ++pauses;
        Pause(TickPause);
    }
    Close(controllers);
    return code;
}
