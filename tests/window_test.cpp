// The main window as the user first sees it: class, frame, controls, menu and About box.
#include "call_table.h"
#include "fake_dinput.h"
#include "modal_answerer.h"
#include "program_fixture.h"

#include "ui/main_window.h"
#include "ui/resources/resource.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Creates the real main window under Google Test and compares both what was asked of the system
// and what then stands on the screen. MainWindow records window creations through a thread hook
// during setup, and its tests read that record together with the live handles in viewState. Modal
// boxes are answered by a ModalAnswerer that must exist before the box opens. RefusedMainWindow
// instead keeps a hook that blocks the main window, to follow the failure path through window
// creation and through the whole program entry point.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int);

namespace {

// The zeroed buffer makes a failed call give an empty string, so a bad handle shows up as a failed
// comparison. Names are cut at 63 characters plus the terminator.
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

// What CreateWindowExW was asked for, as a CBT hook sees it.
struct Creation {
    std::wstring className;
    std::wstring text;
    LONG style;
    DWORD exStyle;
    int x, y, width, height;
    HWND parent;
    // For a child window this field carries the control's id, not a menu.
    HMENU menu;
};

// A hook procedure receives no pointer of the caller's, so the record has to live outside the
// fixture. Entries stand in the order of the creation attempts, and SetUp empties them so that no
// test sees the windows of the one before.
std::vector<Creation> creations;

// The system calls this before the window exists, so an entry proves an attempt, not a success.
// The strings are copied because the creation structure is valid only during the call.
LRESULT CALLBACK RecordCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        Creation made{};
        // A class may be given as an atom packed into the pointer. Reading that as a string would
        // touch an invalid address, so it's replaced by a fixed text.
        made.className = IS_INTRESOURCE(create->lpszClass) ? L"#atom" : create->lpszClass;
        // With the manifest's common controls, the system names the versioned class.
        const size_t version = made.className.find(L'!');
        if (version != std::wstring::npos) {
            // Keeps only what follows the exclamation mark: in "abc!Edit" it is found at 3, four
            // characters go, and "Edit" remains. A name without the mark stays whole.
            made.className.erase(0, version + 1);
        }
        // A null name stays distinct from an empty one: the trackbars are expected to pass null,
        // the combo boxes an empty string.
        made.text = create->lpszName != nullptr ? create->lpszName : L"(null)";
        made.style = create->style;
        made.exStyle = create->dwExStyle;
        made.x = create->x;
        made.y = create->y;
        made.width = create->cx;
        made.height = create->cy;
        made.parent = create->hwndParent;
        made.menu = create->hMenu;
        creations.push_back(made);
    }
    // Passing the call on and returning its result leaves the decision to the other hooks. A
    // nonzero value returned here would stop the window from being created.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class MainWindow : public testing::Test {
protected:
    // The hook must be in place before the window is created and covers this thread only. The
    // result is held in a variable so that the hook is removed before the assertion can leave the
    // function; TearDown still runs when that assertion fails.
    void SetUp() override {
        ResetProgramState();
        creations.clear();
        HHOOK hook = SetWindowsHookExW(WH_CBT, RecordCreation, nullptr, GetCurrentThreadId());
        const bool created = CreateTestMainWindow();
        UnhookWindowsHookEx(hook);
        ASSERT_TRUE(created);
    }
    void TearDown() override {
        DestroyTestMainWindow();
    }
};

TEST_F(MainWindow, HasItsClassTitleAndFixedFrame) {
    ASSERT_FALSE(creations.empty());
    // The controls need the main window as their parent, so its creation is recorded ahead of
    // theirs. The assertion above keeps this index valid.
    const Creation& main = creations[0];
    EXPECT_EQ(main.className, L"QUELNA");
    EXPECT_EQ(main.text, L"Quelna");
    // The value is WS_CAPTION 0x00C00000, WS_SYSMENU 0x00080000 and WS_MINIMIZEBOX 0x00020000
    // added together. WS_VISIBLE is absent, so the window is requested hidden, and its being shown
    // is tested separately below.
    EXPECT_EQ(main.style, 0x00CA0000);
    // The system adds the window edge and has already placed the window by the time the hook
    // sees it, and fills in the class's menu.
    EXPECT_EQ(main.exStyle & ~WS_EX_WINDOWEDGE, 0u);
    EXPECT_EQ(main.y, 0);
    EXPECT_EQ(main.width, 375);
    EXPECT_EQ(main.height, 165);
    EXPECT_EQ(main.parent, nullptr);

    HWND window = viewState.mainWindow;
    EXPECT_EQ(ClassOf(window), L"QUELNA");
    EXPECT_EQ(TextOf(window), L"Quelna");
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0)
        << "the window must not be resizable";
    EXPECT_TRUE(IsWindowVisible(window));
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.right - frame.left, 375);
    EXPECT_EQ(frame.bottom - frame.top, 165);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), L"QUELNA", &windowClass));
    EXPECT_EQ(windowClass.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    // A class may give a system colour in place of a brush, and Windows expects the colour index
    // plus one so that index 0 is not taken for a null brush.
    EXPECT_EQ(windowClass.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_MENU + 1));
    EXPECT_EQ(windowClass.lpszMenuName, MAKEINTRESOURCEW(IDC_QUELNA));
    EXPECT_NE(windowClass.hIcon, nullptr);
    EXPECT_NE(windowClass.hIconSm, nullptr);
}

TEST_F(MainWindow, CreatesTheTwelveControls) {
    // Rows follow the order of creation, with the columns in the order of Creation's fields. The
    // shared 0x50000000 is WS_CHILD plus WS_VISIBLE, and the low bits belong to each class: 0x2800
    // on an edit is ES_NUMBER plus ES_READONLY, and 0x22 on the button is BS_CHECKBOX plus
    // BS_LEFTTEXT, which doesn't toggle by itself. The parent column is filler, since the parent
    // is what selects the entries to compare.
    const Creation expected[] = {
        {L"combobox", L"", 0x50000003, 0, 3, 3, 300, 255, nullptr, nullptr},
        {L"combobox", L"", 0x50200003, 0, 305, 3, 50, 255, nullptr, nullptr},
        {L"static", L"Spring Force\t%", 0x50000000, 0, 3, 33, 130, 20, nullptr, nullptr},
        {L"Edit", L"55", 0x50002800, 0, 135, 33, 30, 20, nullptr, nullptr},
        {L"msctls_trackbar32", L"(null)", 0x50000020, 0, 168, 33, 200, 20, nullptr, nullptr},
        {L"static", L"Damper Force\t%", 0x50000000, 0, 3, 53, 130, 20, nullptr, nullptr},
        {L"Edit", L"55", 0x50002800, 0, 135, 53, 30, 20, nullptr, nullptr},
        {L"msctls_trackbar32", L"(null)", 0x50000020, 0, 168, 53, 200, 20, nullptr, nullptr},
        {L"static", L"Friction Force\t%", 0x50000000, 0, 3, 73, 130, 20, nullptr, nullptr},
        {L"Edit", L"55", 0x50002800, 0, 135, 73, 30, 20, nullptr, nullptr},
        {L"msctls_trackbar32", L"(null)", 0x50000020, 0, 168, 73, 200, 20, nullptr, nullptr},
        {L"button", L"Swap Axis", 0x50000022, 0, 3, 93, 90, 20, nullptr, nullptr},
    };
    // The controls' own inner windows (a combo box's list) have other parents.
    std::vector<Creation> controls;
    for (const Creation& made : creations) {
        if (made.parent == viewState.mainWindow) {
            controls.push_back(made);
        }
    }
    // Both counts are asserted because the loops index three sequences with one i. The second
    // count also catches a control whose creation was attempted but failed, which the hook alone
    // would have recorded as present.
    ASSERT_EQ(controls.size(), std::size(expected));
    const std::vector<HWND> children = ChildrenOf(viewState.mainWindow);
    ASSERT_EQ(children.size(), std::size(expected)) << "a control is missing on the screen";
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i + 1) + ", " + Narrow(expected[i].text));
        const Creation& made = controls[i];
        const Creation& want = expected[i];
        // Window class names ignore case, so the requested "combobox" has to match the system's
        // own "ComboBox".
        EXPECT_EQ(lstrcmpiW(made.className.c_str(), want.className.c_str()), 0)
            << Narrow(made.className);
        EXPECT_EQ(made.text, want.text);
        EXPECT_EQ(made.style, want.style) << std::hex << made.style;
        EXPECT_EQ(made.exStyle, 0u);
        EXPECT_EQ(made.x, want.x);
        EXPECT_EQ(made.y, want.y);
        // This is the requested size. A drop-down combo box counts its open list in the height, so
        // 255 is not the height of the closed control.
        EXPECT_EQ(made.width, want.width);
        EXPECT_EQ(made.height, want.height);
        EXPECT_EQ(made.menu, nullptr) << "every control has the id 0";
        // The class exists: a trackbar needs the common controls initialized first.
        EXPECT_EQ(lstrcmpiW(ClassOf(children[i]).c_str(), want.className.c_str()), 0)
            << Narrow(ClassOf(children[i]));
    }
    // Each slot matches the child at the same index. The nulls at 2, 5 and 8 are the three static
    // labels, for which no handle is compared.
    const HWND kept[] = {viewState.deviceList,   viewState.buttonList,     nullptr,
                         viewState.springEdit,   viewState.springSlider,   nullptr,
                         viewState.damperEdit,   viewState.damperSlider,   nullptr,
                         viewState.frictionEdit, viewState.frictionSlider, viewState.swapCheckBox};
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
        // The position agrees with the "55" that the edit beside each slider is created with;
        // changing one starting value alone would leave the pair contradicting each other.
        EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 55);
    }
    HWND buttons = viewState.buttonList;
    ASSERT_EQ(SendMessageW(buttons, CB_GETCOUNT, 0, 0), 32);
    for (int row = 0; row < 32; ++row) {
        wchar_t text[8] = {};
        // CB_GETLBTEXT is given no buffer size, so the buffer must hold the longest row: "32"
        // takes three of the eight characters with its terminator.
        SendMessageW(buttons, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(text));
        // Rows count from 0 and labels from 1: row 0 reads "1" and row 31 reads "32".
        EXPECT_EQ(std::wstring(text), std::to_wstring(row + 1)) << "row " << row;
    }
    EXPECT_EQ(SendMessageW(buttons, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(viewState.deviceList, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(viewState.swapCheckBox, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(MainWindow, MenuHoldsTheCommands) {
    struct Item {
        int menu;
        UINT id; // 0 for a separator or a submenu
        const wchar_t* text;
    };
    // One flat list covers both menus in walking order, and the first column tells them apart, so
    // an item moved to the other menu fails even if the sequence is unchanged. Submenus appear as
    // single rows and their contents are not listed here.
    const Item expected[] = {
        {0, 32700, L"&Init DirectInput"},
        {0, 0, L""},
        {0, 32703, L"None"},
        {0, 32702, L"Instantaneous trimmer"},
        {0, 32701, L"Progressive trimmer"},
        {0, 32704, L"Both"},
        {0, 32705, L"Centre the &trim"},
        {0, 0, L""},
        {0, 0, L"&Force-feedback device"},
        {0, 0, L"&Simulator"},
        {0, 0, L""},
        {0, 105, L"E&xit"},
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
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            // Cleared for each item, so a separator, which has no text, compares equal to the
            // empty string in its row.
            wchar_t text[64] = {};
            info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
            info.dwTypeData = text;
            info.cch = 64;
            GetMenuItemInfoW(popup, i, TRUE, &info);
            const bool separator = info.fType & MFT_SEPARATOR;
            if (!separator) {
                EXPECT_EQ(info.fState & (MFS_CHECKED | MFS_GRAYED), 0u) << Narrow(text);
            }
            if (info.hSubMenu != nullptr && std::wstring(text) == L"&Force-feedback device") {
                // Before any listing, the force-feedback devices' submenu holds one grayed item.
                ASSERT_EQ(GetMenuItemCount(info.hSubMenu), 1);
                wchar_t none[64] = {};
                GetMenuStringW(info.hSubMenu, 0, none, 64, MF_BYPOSITION);
                EXPECT_STREQ(none, L"No force-feedback device");
                EXPECT_EQ(GetMenuItemID(info.hSubMenu, 0), 32710u);
                EXPECT_TRUE(GetMenuState(info.hSubMenu, 0, MF_BYPOSITION) & MF_GRAYED);
            }
            // The id of a separator or submenu entry is reduced to 0 to match the table. The text
            // stays null because the buffer ends with this iteration; the comparison below reads
            // the buffer directly.
            found.push_back({m, separator || info.hSubMenu != nullptr ? 0 : info.wID, nullptr});
            EXPECT_LT(found.size(), std::size(expected) + 1);
            // Keeps a surplus item from indexing past the table: with 13 rows, a 14th item fails
            // the expectation above and is then skipped here.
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
        // The answerer comes first because SendMessageW returns only after the command is handled,
        // and a modal box holds that up until it is closed. A new one for each answer keeps the
        // boxes of the two rounds apart.
        ModalAnswerer answerer(answer);
        SendMessageW(viewState.mainWindow, WM_COMMAND, IDM_ABOUT, 0);
        ASSERT_EQ(answerer.Boxes().size(), 1u) << "the About box did not open, or reopened";
        EXPECT_EQ(answerer.Boxes()[0].caption, L"About Quelna");
        EXPECT_TRUE(answerer.Boxes()[0].Shows(L"Quelna"));
        EXPECT_TRUE(answerer.Boxes()[0].Shows(L"OK"));
    }
    // Other commands leave the box to the dialog manager.
    EXPECT_EQ(AboutDialogProc(nullptr, WM_COMMAND, 1000, 0), FALSE);
    // TRUE here lets the dialog manager set the initial keyboard focus.
    EXPECT_EQ(AboutDialogProc(nullptr, WM_INITDIALOG, 0, 0), TRUE);
}

// The version as the system reads it from the program's version resource.
std::wstring VersionOfThisProgram() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::vector<BYTE> data(GetFileVersionInfoSizeW(path, nullptr));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The size is 0 when there is no version resource, so the empty test must come before the
    // calls that read the block. The pointer obtained from VerQueryValueW points into data and is
    // valid only as long as data lives.
    if (data.empty() ||
        !GetFileVersionInfoW(path, 0, static_cast<DWORD>(data.size()), data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) {
        return L"(no version resource)";
    }
    // Each number is 16 bits, packed in pairs: 0x00010002 and 0x00030004 give "1.2.3", and the
    // fourth number is left out.
    return std::to_wstring(HIWORD(fixed->dwProductVersionMS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwProductVersionMS)) + L"." +
           std::to_wstring(HIWORD(fixed->dwProductVersionLS));
}

TEST_F(MainWindow, AboutBoxShowsTheIconTheNameTheVersionAndTheLicence) {
    ModalAnswerer answerer;
    SendMessageW(viewState.mainWindow, WM_COMMAND, IDM_ABOUT, 0);
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    // The whole list is compared, so an extra, missing or reordered text fails. The version comes
    // from the running executable's resource and needs no edit here when it changes.
    const std::vector<std::wstring> texts = {L"Quelna", L"Version " + VersionOfThisProgram(),
                                             L"MIT License", L"OK"};
    EXPECT_EQ(answerer.Boxes()[0].texts, texts);
    // LoadIconW returns the same shared handle for an icon already loaded, which is why comparing
    // handles is enough.
    EXPECT_EQ(answerer.Boxes()[0].icon,
              LoadIconW(viewState.moduleInstance, MAKEINTRESOURCEW(IDI_QUELNA)))
        << "not the program's icon";
}

// The tests read a box's texts whole: a box that names a full path grows with the folder.
TEST(ModalBoxes, AreReadWholeHoweverLong) {
    for (size_t length : {1u, 511u, 512u, 4000u}) {
        SCOPED_TRACE(testing::Message() << length << " characters");
        // The final dot counts toward the length, so length 1 gives just "." and length 512 gives
        // 511 letters and the dot. With its terminator, 511 exactly fills a buffer of 512 and 512
        // no longer fits.
        const std::wstring text = std::wstring(length - 1, L'x') + L".";
        ModalAnswerer answerer;
        MessageBoxW(nullptr, text.c_str(), text.c_str(), MB_OK);
        ASSERT_EQ(answerer.Boxes().size(), 1u);
        EXPECT_EQ(answerer.Boxes()[0].caption, text);
        EXPECT_TRUE(answerer.Boxes()[0].Shows(text));
    }
}

// Refuses the creation of the main window, as a system out of resources would.
class RefusedMainWindow : public testing::Test {
protected:
    // Static because a hook must be a plain function, which is why the counter is static too. The
    // count rises before the class is examined, so the refused window is included.
    static LRESULT CALLBACK Refuse(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) {
            ++created;
            auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
            if (!IS_INTRESOURCE(create->lpcs->lpszClass) &&
                lstrcmpiW(create->lpcs->lpszClass, L"QUELNA") == 0) {
                // A nonzero result makes CreateWindowExW fail and return null, with no window left
                // behind.
                return 1;
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    void SetUp() override {
        ResetProgramState();
        created = 0;
        // Unlike in MainWindow, this hook stays until TearDown, because the test body itself makes
        // the creation attempt.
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
    // The refused main window accounts for the one; going on to even a single control would make
    // it 2.
    EXPECT_EQ(created, 1) << "only the main window may have been attempted";
    EXPECT_EQ(viewState.mainWindow, nullptr);
}

TEST_F(RefusedMainWindow, ProgramEndsWithZeroAndLeavesTheSettingsFile) {
    ScratchDirectory directory(L"refused");
    const char stored[] = "stored settings";
    HANDLE file = CreateFileW(L"opt.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    // The size includes the terminator, 16 bytes for 15 characters, so the text read back can be
    // compared as a string.
    WriteFile(file, stored, sizeof stored, &written, nullptr);
    // Opened without sharing, the file would be locked to the program while this handle stayed
    // open, and its being unchanged would then prove nothing.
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
    int files = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"*", &found);
    // The first entry is already in found, so it must be counted before asking for the next.
    // Directories, including "." and "..", add 0, which leaves opt.dat as the one file expected.
    do {
        files += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(files, 1) << "no other file may have been written";
}

} // namespace
