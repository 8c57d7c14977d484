// What the user does in the window: sliders, lists, the check box and the menu commands, and
// how the view shows the settings after each initialization.
#include "fake_dinput.h"
#include "import_seam.h"
#include "program_fixture.h"

#include "controller/init_cycle.h"
#include "input/game_controllers.h"
#include "settings/settings_file.h"
#include "state/view_requests.h"
#include "state/controller_state.h"
#include "ui/main_window.h"
#include "ui/resources/resource.h"
#include "ui/view_step.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Calls to an imported function go through this pointer, so a test that replaces it can catch the
// program's message boxes without changing the program.
extern "C" decltype(&MessageBoxW) __imp_MessageBoxW;

namespace {

using fakedi::Method;

// The buffer holds 31 characters and the terminator; a longer text would be cut. The edit fields
// read here hold short numbers.
std::wstring TextOf(HWND window) {
    wchar_t text[32] = {};
    GetWindowTextW(window, text, 32);
    return text;
}

bool Marked(UINT command) {
    return GetMenuState(viewState.mainMenu, command, MF_BYCOMMAND) & MF_CHECKED;
}

// The methods and objects of the parameter updates since the log was last cleared.
std::vector<std::string> Updates() {
    std::vector<std::string> updates;
    for (const fakedi::Call& call : fakedi::Calls(Method::SetParameters)) {
        updates.push_back(fakedi::Describe(call.self));
    }
    return updates;
}

// One application of the settings sends these three, in this order. A handler that applied the
// record twice would give six entries and fail the comparison.
const std::vector<std::string> AllThree = {"effect 2 (spring)", "effect 1 (friction)",
                                           "effect 0 (damper)"};

class WindowProcedure : public testing::Test {
protected:
    // The window has to exist before the initialization, and the view is filled in only by
    // ShowWhatChanged after it. The log is cleared last, so that a test sees just the calls its
    // own messages cause.
    void SetUp() override {
        ResetProgramState();
        ASSERT_TRUE(CreateTestMainWindow());
        fakedi::AddDevice(L"Force Stick", true, {true, true});
        InitForceFeedback(true);
        ShowWhatChanged();
        fakedi::ClearLog();
    }
    void TearDown() override {
        FreeDirectInput();
        DestroyTestMainWindow();
    }
    // Windows packs the id into the low word and the notification code into the high word, with
    // the control's handle in lParam. The defaults, code 0 and no sender, make it a menu command.
    // SendMessageW returns after the handler has run, so the results can be checked at once.
    LRESULT Command(WORD id, WORD code = 0, HWND sender = nullptr) {
        return SendMessageW(viewState.mainWindow, WM_COMMAND, MAKEWPARAM(id, code),
                            reinterpret_cast<LPARAM>(sender));
    }
    ScratchDirectory directory{L"window-procedure"};
};

TEST_F(WindowProcedure, EverySliderNotificationAppliesTheWholeRecord) {
    // The pointers to members tie each slider to the edit field, the stored percentage and the
    // live strength it must change, so one loop can check all three sliders.
    struct Case {
        HWND ViewState::*slider;
        HWND ViewState::*edit;
        int32_t SettingsRecord::*percent;
        int32_t LiveSettings::*strength;
        WORD request; // never looked at
    };
    const Case cases[] = {
        {&ViewState::springSlider, &ViewState::springEdit, &SettingsRecord::springPercent,
         &LiveSettings::springStrength, TB_THUMBTRACK},
        {&ViewState::damperSlider, &ViewState::damperEdit, &SettingsRecord::damperPercent,
         &LiveSettings::damperStrength, TB_ENDTRACK},
        {&ViewState::frictionSlider, &ViewState::frictionEdit, &SettingsRecord::frictionPercent,
         &LiveSettings::frictionStrength, TB_PAGEUP},
    };
    for (const Case& c : cases) {
        HWND slider = viewState.*c.slider;
        for (int position : {50, 47, 45}) {
            SCOPED_TRACE("slider at " + std::to_string(position));
            fakedi::ClearLog();
            // TBM_SETPOS moves the thumb without notifying the parent, so the scroll message is
            // sent by hand. Its high word is left at 0, which means that a position of 47 can only
            // have been read from the slider itself.
            SendMessageW(slider, TBM_SETPOS, TRUE, position);
            EXPECT_EQ(SendMessageW(viewState.mainWindow, WM_HSCROLL, c.request,
                                   reinterpret_cast<LPARAM>(slider)),
                      0);
            EXPECT_EQ(TextOf(viewState.*c.edit), std::to_wstring(position));
            EXPECT_EQ(viewState.viewSettings.*c.percent, position);
            // The view keeps the percentage and the controller a hundred times that: 47 becomes
            // 4700.
            EXPECT_EQ(controllerState.live.*c.strength, position * 100);
            EXPECT_EQ(Updates(), AllThree);
        }
    }
    // A scroll message from anything else is the default handling's.
    fakedi::ClearLog();
    // A null handle matches no slider, so no settings are applied.
    SendMessageW(viewState.mainWindow, WM_HSCROLL, TB_THUMBTRACK, 0);
    EXPECT_TRUE(Updates().empty());
}

TEST_F(WindowProcedure, EitherListReadsBothLists) {
    // CB_SETCURSEL sends no notification. The button is changed here but the message below names
    // the device list, so the new button arrives only if the handler reads both lists.
    SendMessageW(viewState.buttonList, CB_SETCURSEL, 31, 0);
    Command(0, CBN_SELCHANGE, viewState.deviceList);
    EXPECT_EQ(controllerState.live.buttonIndex, 31) << "selecting \"32\" means button 31";
    EXPECT_EQ(Updates(), AllThree);

    // With no controller listed the device list has no selection: its -1 is refused.
    SendMessageW(viewState.deviceList, CB_RESETCONTENT, 0, 0);
    SendMessageW(viewState.buttonList, CB_SETCURSEL, 4, 0);
    Command(0, CBN_SELCHANGE, viewState.buttonList);
    // The view's own record takes the -1 while the live settings keep device 0. The button in the
    // same message is still taken over, so one refused field does not hold back the others.
    EXPECT_EQ(viewState.viewSettings.deviceIndex, -1);
    EXPECT_EQ(controllerState.live.deviceIndex, 0);
    EXPECT_EQ(controllerState.live.buttonIndex, 4);
}

TEST_F(WindowProcedure, TwoClicksOnSwapAxisBringItBack) {
    const LRESULT states[] = {BST_CHECKED, BST_UNCHECKED};
    for (LRESULT state : states) {
        fakedi::ClearLog();
        // Only the notification is sent; the box itself is never clicked. The check mark tested
        // below must therefore have been set by the handler.
        Command(0, BN_CLICKED, viewState.swapCheckBox);
        EXPECT_EQ(controllerState.live.swapAxes, state == BST_CHECKED ? 1 : 0);
        EXPECT_EQ(SendMessageW(viewState.swapCheckBox, BM_GETCHECK, 0, 0), state);
        EXPECT_EQ(Updates(), AllThree) << "each click applies the record once";
    }
}

TEST_F(WindowProcedure, TrimmerCommandsSetFlagsMarksAndMode) {
    struct Case {
        WORD command;
        int32_t instant, progressive;
        uint8_t mode;
    };
    // The mode is the instantaneous flag plus twice the progressive one: 1 and 1 give 3, 0 and 1
    // give 2. Each row differs from the one before, so no row can pass on what the last command
    // left behind.
    const Case cases[] = {{IDM_BOTH, 1, 1, 3},
                          {IDM_NONE, 0, 0, 0},
                          {IDM_PROGRESSIVE, 0, 1, 2},
                          {IDM_INSTANTANEOUS, 1, 0, 1}};
    const UINT items[] = {IDM_NONE, IDM_INSTANTANEOUS, IDM_PROGRESSIVE, IDM_BOTH};
    for (const Case& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command));
        fakedi::ClearLog();
        EXPECT_EQ(Command(c.command), 0);
        EXPECT_EQ(controllerState.instantTrimmerOn, c.instant);
        EXPECT_EQ(controllerState.progressiveTrimmerOn, c.progressive);
        EXPECT_EQ(controllerState.live.trimmerMode, c.mode);
        EXPECT_EQ(viewState.viewSettings.trimmerMode, c.mode);
        for (UINT item : items) {
            // Exactly one of the four items may be marked, so a command must also clear the mark
            // of the previous one.
            EXPECT_EQ(Marked(item), item == c.command) << "item " << item;
        }
        EXPECT_EQ(Updates(), AllThree);
    }
}

TEST_F(WindowProcedure, ExitDestroysTheWindow) {
    EXPECT_EQ(Command(IDM_EXIT), 0);
    EXPECT_FALSE(IsWindow(viewState.mainWindow));
    MSG message;
    // WM_QUIT belongs to the thread and not to a window, hence the null handle. Removing it
    // matters, because left in the queue it would end the next message loop run on this thread.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 0u);
}

TEST_F(WindowProcedure, InitDirectInputComesBackWithTheSameSettings) {
    SendMessageW(viewState.springSlider, TBM_SETPOS, TRUE, 30);
    SendMessageW(viewState.mainWindow, WM_HSCROLL, TB_ENDTRACK,
                 reinterpret_cast<LPARAM>(viewState.springSlider));
    // A planted offset that the initialization must clear, while the spring strength set through
    // the slider has to survive it.
    controllerState.trimX = 800;

    EXPECT_EQ(Command(IDM_INIT_DIRECTINPUT), 0);

    EXPECT_EQ(controllerState.live.springStrength, 3000);
    EXPECT_EQ(controllerState.trimX, 0);
    EXPECT_EQ(TextOf(viewState.springEdit), L"30");
    // The log was cleared at the end of the set-up, so these three creations all belong to the
    // command.
    EXPECT_EQ(fakedi::Calls(Method::CreateEffect).size(), 3u);
}

// The view after an initialization that read these settings from the file.
class RefreshedView : public testing::Test {
protected:
    // Unlike the fixture above, this one stops before the initialization, since a test must first
    // write the settings file that it reads. The pedals are controller 0 and the stick with force
    // feedback is controller 1.
    void SetUp() override {
        ResetProgramState();
        ASSERT_TRUE(CreateTestMainWindow());
        fakedi::AddDevice(L"Pedals", false, {false});
        fakedi::AddDevice(L"Force Stick", true, {true, true});
    }
    void TearDown() override {
        FreeDirectInput();
        DestroyTestMainWindow();
    }
    // Writes a 28-byte settings file: four fixed bytes, then five 32-bit fields from offset 4 to
    // 23, the swap flag at 24 and the trimmer mode at 25. The last two bytes stay zero. The fields
    // are the controller, button index 2, and the spring, damper and friction percentages, the
    // last two fixed at 80 and 0.
    void Store(int32_t deviceIndex, int32_t springPercent, uint8_t swap, uint8_t mode) {
        const int32_t fields[] = {deviceIndex, 2, springPercent, 80, 0};
        unsigned char bytes[28] = {0x09, 0xB5, 0xA4, 0x08};
        memcpy(bytes + 4, fields, sizeof fields);
        bytes[24] = swap;
        bytes[25] = mode;
        HANDLE file = CreateFileW(L"opt.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes, sizeof bytes, &written, nullptr);
        // The file was opened without sharing, so it must be closed before the program can open
        // it.
        CloseHandle(file);
    }
    ScratchDirectory directory{L"refreshed-view"};
};

TEST_F(RefreshedView, ShowsTheSettingsAndTheControllers) {
    Store(1, 150, 1, 2);
    InitForceFeedback(true);
    ShowWhatChanged();

    ASSERT_EQ(SendMessageW(viewState.deviceList, CB_GETCOUNT, 0, 0), 2);
    wchar_t name[64] = {};
    SendMessageW(viewState.deviceList, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(name));
    EXPECT_STREQ(name, L"Force Stick");
    EXPECT_EQ(SendMessageW(viewState.deviceList, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageW(viewState.buttonList, CB_GETCURSEL, 0, 0), 2);
    // 150 % is shown as it is, while the slider stands at its end.
    EXPECT_EQ(TextOf(viewState.springEdit), L"150");
    EXPECT_EQ(SendMessageW(viewState.springSlider, TBM_GETPOS, 0, 0), 100);
    EXPECT_EQ(TextOf(viewState.damperEdit), L"80");
    EXPECT_EQ(SendMessageW(viewState.swapCheckBox, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(Marked(IDM_PROGRESSIVE));
    EXPECT_FALSE(Marked(IDM_INSTANTANEOUS));
}

TEST_F(RefreshedView, MarksOnlyWhatTheSettingsSay) {
    // The menu and the box show "Both" and a swap; then a file with mode 7 and no swap is read.
    SendMessageW(viewState.mainWindow, WM_COMMAND, IDM_BOTH, 0);
    SendMessageW(viewState.mainWindow, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(viewState.swapCheckBox));
    Store(0, 45, 0, 7);
    InitForceFeedback(true);
    ShowWhatChanged();

    // Mode 7 is none of the four modes, so no item may be marked, and the earlier mark on "Both"
    // has to go as well.
    for (UINT item : {IDM_NONE, IDM_INSTANTANEOUS, IDM_PROGRESSIVE, IDM_BOTH}) {
        EXPECT_FALSE(Marked(item)) << "item " << item;
    }
    EXPECT_EQ(SendMessageW(viewState.swapCheckBox, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // Mode 7 keeps the trimmers the menu had chosen.
    EXPECT_EQ(controllerState.instantTrimmerOn, 1);
    EXPECT_EQ(controllerState.progressiveTrimmerOn, 1);
}

TEST_F(RefreshedView, DeviceBeyondTheListShowsNoSelection) {
    Store(1, 45, 0, 1);
    InitForceFeedback(true);
    ShowWhatChanged();
    // Makes sure the stored index was taken over while two controllers were listed; otherwise the
    // checks after the unplugging would prove nothing.
    ASSERT_EQ(controllerState.live.deviceIndex, 1);

    // The pedals are unplugged: one controller is left, and the stored index lies beyond it.
    fakedi::Reset();
    fakedi::AddDevice(L"Force Stick", true, {true, true});
    InitForceFeedback(false);
    ShowWhatChanged();

    // The index is kept and not pulled back to 0. With one controller left, 0 is the only row, so
    // 1 cannot be selected and the list reports CB_ERR.
    EXPECT_EQ(controllerState.live.deviceIndex, 1);
    EXPECT_EQ(SendMessageW(viewState.deviceList, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(viewState.deviceList, CB_GETCURSEL, 0, 0), CB_ERR);
}

// What the window showed when the box of the companion file's refused values came.
struct BoxSeen {
    std::wstring text;
    LRESULT devices;
    LRESULT device;
    LRESULT button;
};
// Global because SeeBox stands in for a plain Windows function and has no parameter through which
// a test could pass its own list.
std::vector<BoxSeen> boxesSeen;

// Runs at the very moment the program would show the box, so it records what the lists held then
// and not after the refresh ended. It answers at once with IDOK, so no real box waits for a user.
int WINAPI SeeBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    boxesSeen.push_back({text, SendMessageW(viewState.deviceList, CB_GETCOUNT, 0, 0),
                         SendMessageW(viewState.deviceList, CB_GETCURSEL, 0, 0),
                         SendMessageW(viewState.buttonList, CB_GETCURSEL, 0, 0)});
    return IDOK;
}

// The refused value's box comes once, after the refresh: the window behind it shows the
// controllers listed and the settings read.
TEST_F(RefreshedView, TheCompanionFilesBoxComesOnceAfterTheRefresh) {
    Store(1, 45, 0, 1);
    HANDLE file = CreateFileW(L"opt.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::wstring text = L"\xFEFF[Simulator]\r\nShudder=500\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written,
              nullptr);
    CloseHandle(file);
    // The list outlives a single test run, so entries from an earlier run must not be counted.
    boxesSeen.clear();
    {
        // The replacement is confined to this block, which covers both calls of ShowWhatChanged,
        // so a box from either of them is recorded.
        ImportSeam seam(__imp_MessageBoxW, SeeBox);
        InitForceFeedback(true);
        ShowWhatChanged();
        // Asked again with nothing new refused: no box.
        viewRequests.companionBox = true;
        ShowWhatChanged();
    }
    ASSERT_EQ(boxesSeen.size(), 1u);
    const BoxSeen& box = boxesSeen[0];
    EXPECT_NE(box.text.find(L"Shudder=500"), std::wstring::npos);
    EXPECT_EQ(box.devices, 2) << "the controllers were not listed yet";
    EXPECT_EQ(box.device, 1) << "the trim controller was not selected yet";
    EXPECT_EQ(box.button, 2) << "the trim button was not selected yet";
    EXPECT_STREQ(settingsFileState.companionProblem, L"");
}

} // namespace
