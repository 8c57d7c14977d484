#include "platform/windows_services.h"

#include <cwchar>
#include <iterator>

namespace {

// The withdrawable boxes open now, innermost first; each lives on its caller's stack while its
// modal loop runs.
struct OpenBox {
    HWND window; // null until the box's window has been made
    OpenBox* outer;
};

OpenBox* openBoxes;
HHOOK boxHook;

void StopWatchingBoxCreation() {
    if (boxHook != nullptr) {
        UnhookWindowsHookEx(boxHook);
        boxHook = nullptr;
    }
}

// MessageBoxW gives no handle of its window, so the first dialog made on this thread while it
// sets up is taken as the box.
LRESULT CALLBACK NoteBoxWindow(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && openBoxes != nullptr && openBoxes->window == nullptr) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t className[16] = {};
        GetClassNameW(window, className, std::size(className));
        if (wcscmp(className, L"#32770") == 0) {
            openBoxes->window = window;
            StopWatchingBoxCreation();
            return 0;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

int ShowWithdrawableBox(const wchar_t* text, const wchar_t* caption, UINT style) {
    OpenBox box{nullptr, openBoxes};
    openBoxes = &box;
    boxHook = SetWindowsHookExW(WH_CBT, NoteBoxWindow, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(nullptr, text, caption, style);
    StopWatchingBoxCreation();
    openBoxes = box.outer;
    return answer;
}

bool WithdrawableBoxOpen() {
    return openBoxes != nullptr;
}

void WithdrawBoxes() {
    for (const OpenBox* box = openBoxes; box != nullptr; box = box->outer) {
        if (box->window != nullptr) {
            PostMessageW(box->window, WM_COMMAND, IDOK, 0);
        }
    }
}
