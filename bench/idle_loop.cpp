// The benchmark's CPU baseline: one window and the program's message loop with nothing in its
// idle tick. The queue is drained, then the loop pauses 50 ms with the program's own Pause, for
// the number of seconds on the command line (12 when none is given).
#include "idle_loop.h"
#include "ui/windows_services.h"

#include <cwchar>

namespace {

constexpr DWORD TickPause = 50; // as the program's loop
constexpr int DefaultSeconds = 12;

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

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    const int seconds = *commandLine != L'\0' ? _wtoi(commandLine) : DefaultSeconds;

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
        CreateWindowExW(0, IdleLoopClass, L"Idle loop", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                        CW_USEDEFAULT, 0, 375, 165, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);

    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    MSG message;
    for (;;) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                return static_cast<int>(message.wParam);
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        if (GetTickCount64() >= end) {
            return 0;
        }
        ++pauses;
        Pause(TickPause);
    }
}
