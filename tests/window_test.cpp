// The main window as the user first sees it: class, frame, controls, menu and About box.
#include "fake_dinput.h"
#include "modal_answerer.h"
#include "program_fixture.h"

#include "ui/main_window.h"
#include "ui/resources/resource.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int);

namespace {

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window) {
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

std::vector<HWND> ChildrenOf(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

class MainWindow : public testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        ASSERT_TRUE(CreateTestMainWindow());
    }
    void TearDown() override {
        DestroyTestMainWindow();
    }
};

TEST_F(MainWindow, HasItsClassTitleAndFixedFrame) {
    HWND window = viewState.mainWindow;
    EXPECT_EQ(ClassOf(window), L"QUELNA");
    EXPECT_EQ(TextOf(window), L"Quelna");
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_EQ(style & 0x00CA0000, 0x00CA0000) << std::hex << style;
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0) << "the window must not be resizable";
    EXPECT_TRUE(IsWindowVisible(window));
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.right - frame.left, 375);
    EXPECT_EQ(frame.bottom - frame.top, 165);

    WNDCLASSEXW windowClass{sizeof windowClass};
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"QUELNA", &windowClass));
    EXPECT_EQ(windowClass.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(windowClass.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_MENU + 1));
    EXPECT_NE(windowClass.hIcon, nullptr);
    EXPECT_NE(windowClass.hIconSm, nullptr);
}

TEST_F(MainWindow, CreatesTheTwelveControls) {
    struct Control {
        const wchar_t* className;
        const wchar_t* text;
        LONG style;
        int x, y, width, height;
    };
    // Combo boxes report their closed height, so their dropped-down height is checked apart.
    const Control expected[] = {
        {L"ComboBox", L"", 0x50000003, 3, 3, 300, 255},
        {L"ComboBox", L"", 0x50200003, 305, 3, 50, 255},
        {L"Static", L"Spring Force\t%", 0x50000000, 3, 33, 130, 20},
        {L"Edit", L"55", 0x50002800, 135, 33, 30, 20},
        {L"msctls_trackbar32", L"", 0x50000020, 168, 33, 200, 20},
        {L"Static", L"Damper Force\t%", 0x50000000, 3, 53, 130, 20},
        {L"Edit", L"55", 0x50002800, 135, 53, 30, 20},
        {L"msctls_trackbar32", L"", 0x50000020, 168, 53, 200, 20},
        {L"Static", L"Friction Force\t%", 0x50000000, 3, 73, 130, 20},
        {L"Edit", L"55", 0x50002800, 135, 73, 30, 20},
        {L"msctls_trackbar32", L"", 0x50000020, 168, 73, 200, 20},
        {L"Button", L"Swap Axis", 0x50000022, 3, 93, 90, 20},
    };
    const std::vector<HWND> children = ChildrenOf(viewState.mainWindow);
    ASSERT_EQ(children.size(), std::size(expected));
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i + 1) + ", " + Narrow(expected[i].className));
        HWND control = children[i];
        EXPECT_EQ(lstrcmpiW(ClassOf(control).c_str(), expected[i].className), 0)
            << Narrow(ClassOf(control));
        EXPECT_EQ(TextOf(control), expected[i].text);
        EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & ~WS_TABSTOP & ~WS_GROUP,
                  expected[i].style)
            << std::hex << GetWindowLongW(control, GWL_STYLE);
        EXPECT_EQ(GetDlgCtrlID(control), 0);
        RECT box;
        if (ClassOf(control) == L"ComboBox") {
            SendMessageW(control, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&box));
        } else {
            GetWindowRect(control, &box);
        }
        MapWindowPoints(nullptr, viewState.mainWindow, reinterpret_cast<POINT*>(&box), 2);
        EXPECT_EQ(box.left, expected[i].x);
        EXPECT_EQ(box.top, expected[i].y);
        EXPECT_EQ(box.right - box.left, expected[i].width);
        EXPECT_EQ(box.bottom - box.top, expected[i].height);
    }
    const HWND kept[] = {viewState.deviceList,   viewState.buttonList,   nullptr,
                         viewState.springEdit,   viewState.springSlider, nullptr,
                         viewState.damperEdit,   viewState.damperSlider, nullptr,
                         viewState.frictionEdit, viewState.frictionSlider,
                         viewState.swapCheckBox};
    for (size_t i = 0; i < children.size(); ++i) {
        if (kept[i] != nullptr) {
            EXPECT_EQ(kept[i], children[i]) << "control " << i + 1 << " is not the one kept";
        }
    }
}

TEST_F(MainWindow, SlidersAndButtonListStartAsSetUp) {
    for (HWND slider : {viewState.springSlider, viewState.damperSlider, viewState.frictionSlider}) {
        EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), 0);
        EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 100);
        EXPECT_EQ(SendMessageW(slider, TBM_GETPAGESIZE, 0, 0), 1);
        EXPECT_EQ(SendMessageW(slider, TBM_GETSELSTART, 0, 0), 0);
        EXPECT_EQ(SendMessageW(slider, TBM_GETSELEND, 0, 0), 100);
        EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 55);
    }
    HWND buttons = viewState.buttonList;
    ASSERT_EQ(SendMessageW(buttons, CB_GETCOUNT, 0, 0), 32);
    for (int row = 0; row < 32; ++row) {
        wchar_t text[8] = {};
        SendMessageW(buttons, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(std::wstring(text), std::to_wstring(row + 1)) << "row " << row;
    }
    EXPECT_EQ(SendMessageW(buttons, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(viewState.deviceList, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(viewState.swapCheckBox, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(MainWindow, MenuHoldsTheCommands) {
    struct Item {
        int menu;
        UINT id; // 0 for a separator
        const wchar_t* text;
    };
    const Item expected[] = {
        {0, 32700, L"&Init DirectInput"}, {0, 0, L""},
        {0, 32703, L"None"},              {0, 32702, L"Instantaneous trimmer"},
        {0, 32701, L"Progressive trimmer"}, {0, 32704, L"Both"},
        {0, 0, L""},                      {0, 105, L"E&xit"},
        {1, 104, L"&About ..."},
    };
    HMENU bar = viewState.mainMenu;
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    const wchar_t* titles[] = {L"Options", L"&Help"};
    std::vector<Item> found;
    for (int m = 0; m < 2; ++m) {
        wchar_t title[64] = {};
        GetMenuStringW(bar, m, title, 64, MF_BYPOSITION);
        EXPECT_STREQ(title, titles[m]);
        HMENU popup = GetSubMenu(bar, m);
        for (int i = 0; i < GetMenuItemCount(popup); ++i) {
            MENUITEMINFOW info{sizeof info};
            wchar_t text[64] = {};
            info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
            info.dwTypeData = text;
            info.cch = 64;
            GetMenuItemInfoW(popup, i, TRUE, &info);
            EXPECT_EQ(info.fState & (MFS_CHECKED | MFS_GRAYED), 0u) << Narrow(text);
            found.push_back({m, (info.fType & MFT_SEPARATOR) ? 0 : info.wID, nullptr});
            found.back().text = nullptr;
            EXPECT_LT(found.size(), std::size(expected) + 1);
            if (found.size() <= std::size(expected)) {
                const Item& want = expected[found.size() - 1];
                SCOPED_TRACE("item " + std::to_string(found.size()) + " " + Narrow(want.text));
                EXPECT_EQ(m, want.menu);
                EXPECT_EQ(found.back().id, want.id);
                EXPECT_EQ(std::wstring(text), want.text);
            }
        }
    }
    EXPECT_EQ(found.size(), std::size(expected));
}

TEST_F(MainWindow, AboutBoxClosesOnOkAndOnCancel) {
    for (WORD answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer == IDOK ? "IDOK" : "IDCANCEL");
        ModalAnswerer answerer(answer);
        SendMessageW(viewState.mainWindow, WM_COMMAND, IDM_ABOUT, 0);
        ASSERT_EQ(answerer.Boxes().size(), 1u) << "the About box did not open, or reopened";
        EXPECT_EQ(answerer.Boxes()[0].caption, L"About Quelna");
        EXPECT_TRUE(answerer.Boxes()[0].Shows(L"Quelna"));
        EXPECT_TRUE(answerer.Boxes()[0].Shows(L"OK"));
    }
    // Other commands leave the box to the dialog manager.
    EXPECT_EQ(AboutDialogProc(nullptr, WM_COMMAND, 1000, 0), FALSE);
    EXPECT_EQ(AboutDialogProc(nullptr, WM_INITDIALOG, 0, 0), TRUE);
}

// Refuses the creation of the main window, as a system out of resources would.
class RefusedMainWindow : public testing::Test {
protected:
    static LRESULT CALLBACK Refuse(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) {
            ++created;
            auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
            if (!IS_INTRESOURCE(create->lpcs->lpszClass) &&
                lstrcmpiW(create->lpcs->lpszClass, L"QUELNA") == 0) {
                return 1;
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    void SetUp() override {
        ResetProgramState();
        created = 0;
        hook = SetWindowsHookExW(WH_CBT, Refuse, nullptr, GetCurrentThreadId());
        ASSERT_NE(hook, nullptr);
    }
    void TearDown() override {
        UnhookWindowsHookEx(hook);
        DestroyTestMainWindow();
    }
    HHOOK hook = nullptr;
    static inline int created = 0;
};

TEST_F(RefusedMainWindow, CreateMainWindowCreatesNoControl) {
    EXPECT_FALSE(CreateTestMainWindow());
    EXPECT_EQ(created, 1) << "only the main window may have been attempted";
    EXPECT_EQ(viewState.mainWindow, nullptr);
}

TEST_F(RefusedMainWindow, ProgramEndsWithZeroAndLeavesTheSettingsFile) {
    ScratchDirectory directory(L"refused");
    const char stored[] = "stored settings";
    HANDLE file = CreateFileW(L"opt.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, stored, sizeof stored, &written, nullptr);
    CloseHandle(file);

    EXPECT_EQ(wWinMain(GetModuleHandleW(nullptr), nullptr, const_cast<PWSTR>(L""), SW_SHOW), 0);

    EXPECT_EQ(fakedi::CallCount(), 0u) << "no DirectInput object may be made";
    char read[64] = {};
    DWORD got = 0;
    file = CreateFileW(L"opt.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ReadFile(file, read, sizeof read, &got, nullptr);
    CloseHandle(file);
    EXPECT_EQ(got, sizeof stored);
    EXPECT_STREQ(read, stored);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"opt.dat.*", &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a settings file was being written";
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
    }
}

} // namespace
