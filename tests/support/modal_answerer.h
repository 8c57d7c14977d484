// Answers the modal boxes (message boxes, dialogs) that code under test opens on this thread,
// so that no test waits for a person. Each box is recorded with its caption and texts. Also
// reads any window's texts and child windows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct ModalBox {
    std::wstring caption;
    std::vector<std::wstring> texts; // the texts of its controls but the icon, in child order
    HICON icon = nullptr;            // a handle of the box's own process
    bool Shows(const std::wstring& text) const;
};

class ModalAnswerer {
public:
    // Closes every box with a WM_COMMAND carrying the given id.
    explicit ModalAnswerer(WORD answer = IDOK);
    ~ModalAnswerer();
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    const std::vector<ModalBox>& Boxes() const {
        return boxes_;
    }
    // Runs inside the box's modal loop, before the box is answered.
    std::function<void(HWND box)> whileOpen;

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
    void Answer(HWND box);

    WORD answer_;
    UINT_PTR timer_;
    std::vector<HWND> answered_;
    std::vector<ModalBox> boxes_;
};

// Texts of a window and of its child controls, also of another process's window.
ModalBox ReadBox(HWND box);
// A window's own child windows, in creation order.
std::vector<HWND> ChildrenOf(HWND parent);
