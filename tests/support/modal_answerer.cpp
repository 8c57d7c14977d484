#include "modal_answerer.h"

#include <algorithm>
#include <cwchar>

namespace {

ModalAnswerer* active = nullptr;
constexpr UINT AnswerPeriod = 20;

// Whole, however long: a box names full paths, which a deeper folder makes longer.
std::wstring TextOf(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
        return L"";
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 2000, &copied);
    text.resize(std::min<size_t>(copied, length));
    return text;
}

// An icon's window text names its resource, which the box does not show: an icon gives its
// handle instead.
BOOL CALLBACK CollectChild(HWND child, LPARAM box) {
    auto* read = reinterpret_cast<ModalBox*>(box);
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    if (_wcsicmp(className, L"Static") == 0 &&
        (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        DWORD_PTR icon = 0;
        SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &icon);
        read->icon = reinterpret_cast<HICON>(icon);
    } else {
        read->texts.push_back(TextOf(child));
    }
    return TRUE;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    // Not only visible ones: a box that is still being set up takes the answer as it starts.
    if (std::wstring(className) == L"#32770") {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    }
    return TRUE;
}

} // namespace

bool ModalBox::Shows(const std::wstring& text) const {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

ModalBox ReadBox(HWND box) {
    ModalBox read;
    read.caption = TextOf(box);
    EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&read));
    return read;
}

std::vector<HWND> ChildrenOf(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

ModalAnswerer::ModalAnswerer(WORD answer) : answer_(answer) {
    active = this;
    timer_ = SetTimer(nullptr, 0, AnswerPeriod, OnTimer);
}

ModalAnswerer::~ModalAnswerer() {
    KillTimer(nullptr, timer_);
    active = nullptr;
}

void CALLBACK ModalAnswerer::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (active == nullptr) {
        return;
    }
    // A closed box's handle may come back for a later box.
    std::erase_if(active->answered_, [](HWND box) { return !IsWindow(box); });
    std::vector<HWND> dialogs;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialogs));
    for (HWND box : dialogs) {
        active->Answer(box);
    }
}

void ModalAnswerer::Answer(HWND box) {
    if (std::find(answered_.begin(), answered_.end(), box) == answered_.end()) {
        answered_.push_back(box);
        boxes_.push_back(ReadBox(box));
        if (whileOpen) {
            whileOpen(box);
        }
    }
    // Posted again at every tick until the box has gone, so that no test waits on an answer
    // that the box took before it was ready for it.
    if (IsWindow(box)) {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer_, BN_CLICKED), 0);
    }
}
