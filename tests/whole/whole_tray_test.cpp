// Quelna in the notification area: its icon and tooltip follow the stick, a balloon tells when
// the forces go and come back, minimizing and a minimized start go to the tray, a click brings
// the window back without activation, the trim goes back to the centre, and a second start
// hands its settings file to the running Quelna. The virtual joystick records the program's
// notification-area calls on their way to the shell.
#include "whole_program.h"

#include <shellapi.h>

#include <algorithm>

namespace {

using fakedi::IconCall;
using fakedi::Method;
using fakedi::Target;
using Icons = std::vector<IconCall>;

constexpr int Stick = 0;
constexpr int Throttle = 1;
constexpr WORD CentreTrimCommand = 32705;
constexpr UINT IconId = 1;
constexpr UINT Look = NIF_ICON | NIF_TIP | NIF_SHOWTIP;
constexpr LONG Centre = 32767;

const wchar_t* const StartTip = L"Quelna: no force-feedback stick";
const wchar_t* const OnTip =
    L"Quelna: forces on Virtual FFB Stick, trim button 3 on Virtual Throttle";
const wchar_t* const OffTip = L"Quelna: no force-feedback stick";

// The trim button is button 3 of the throttle.
std::vector<unsigned char> TrimOnTheThrottle() {
    std::vector<unsigned char> bytes = InitialSettingsFile;
    bytes[4] = Throttle;
    bytes[8] = 2;
    return bytes;
}

struct ExpectedIcon {
    DWORD action;
    UINT flags;
    std::wstring tip;  // compared when the flags carry NIF_TIP
    std::wstring info; // compared when the flags carry NIF_INFO
};

std::string ActionName(DWORD action) {
    switch (action) {
    case NIM_ADD:
        return "NIM_ADD";
    case NIM_MODIFY:
        return "NIM_MODIFY";
    case NIM_DELETE:
        return "NIM_DELETE";
    case NIM_SETVERSION:
        return "NIM_SETVERSION";
    }
    return "action " + std::to_string(action);
}

std::string Describe(const IconCall& call) {
    return ActionName(call.action) + " flags 0x" +
           [&] {
               char hex[16];
               snprintf(hex, sizeof hex, "%x", call.flags);
               return std::string(hex);
           }() +
           " tip \"" + Narrow(call.tip) + "\" info \"" + Narrow(call.info) + "\"";
}

std::string Describe(const Icons& calls) {
    std::string text;
    for (size_t i = 0; i < calls.size(); ++i) {
        text += "  " + std::to_string(i) + ": " + Describe(calls[i]) + "\n";
    }
    return text;
}

testing::AssertionResult IconCallsAre(const Icons& calls, const std::vector<ExpectedIcon>& want) {
    for (size_t i = 0; i < std::max(calls.size(), want.size()); ++i) {
        if (i >= calls.size() || i >= want.size()) {
            return testing::AssertionFailure()
                   << (i >= calls.size() ? "missing" : "extra") << " call " << i << "; calls:\n"
                   << Describe(calls);
        }
        const IconCall& c = calls[i];
        const ExpectedIcon& w = want[i];
        const bool same = c.action == w.action && c.flags == w.flags && c.id == IconId &&
                          (!(w.flags & NIF_TIP) || c.tip == w.tip) &&
                          (!(w.flags & NIF_INFO) || c.info == w.info);
        if (!same) {
            return testing::AssertionFailure()
                   << "call " << i << " is " << Describe(c) << ", expected " << ActionName(w.action)
                   << " flags 0x" << std::hex << w.flags << " tip \"" << Narrow(w.tip)
                   << "\" info \"" << Narrow(w.info) << "\"; calls:\n"
                   << Describe(calls);
        }
    }
    return testing::AssertionSuccess();
}

Icons From(const Icons& calls, size_t from) {
    return Icons(calls.begin() + static_cast<ptrdiff_t>(std::min(from, calls.size())), calls.end());
}

class Tray : public WholeProgram {
protected:
    void SetUp() override {
        fakedi::Reset();
        ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}), Stick);
        ASSERT_EQ(fakedi::AddDevice(L"Virtual Throttle", false, {false, false}), Throttle);
        stick.SetAxes(Stick, Centre, Centre);
    }

    // Waits until the calls from `from` on end with the tooltip; those calls.
    Icons AwaitTip(size_t from, const std::wstring& tip, const std::string& what) {
        Icons calls;
        const bool shown = LooksUntil([&] {
            calls = From(fakedi::IconCalls(), from);
            return !calls.empty() && calls.back().tip == tip && (calls.back().flags & NIF_TIP);
        });
        if (!shown) {
            ADD_FAILURE() << "waited in vain for " << what << "; the calls from " << from << ":\n"
                          << Describe(calls);
        }
        return calls;
    }
    static size_t IconCallCount() {
        return fakedi::IconCalls().size();
    }
    void Replug(int k, bool plugged) {
        stick.SetPlugged(k, plugged);
        EXPECT_TRUE(VirtualJoystick::NotifyDeviceChange(program->Window()));
    }
    // The message the icon's clicks come with, as the program gave it to the shell.
    static UINT CallbackMessage() {
        const Icons calls = fakedi::IconCalls();
        return calls.empty() ? 0 : calls.front().callbackMessage;
    }
    // The shell's notice of a click or key on the icon, as it sends it to a version 4 icon.
    void Click(UINT notice) const {
        SendMessageTimeoutW(program->Window(), CallbackMessage(), MAKEWPARAM(10, 10),
                            MAKELPARAM(notice, IconId), SMTO_NORMAL, 10000, nullptr);
    }
    bool AwaitForces() {
        return AwaitCalls(0, Method::Start, SpringOn(Stick)) != NotFound && AwaitFirstTick();
    }
    // The initial settings, and a trim: the trim button pressed and let go with the stick at
    // (4999, -4999), where the spring then pulls.
    void StartAndTrimAtTheStick() {
        StartProgram();
        ASSERT_TRUE(AwaitForces());
        stick.SetAxes(Stick, 49151, 16384);
        for (bool pressed : {true, false}) {
            const size_t from = stick.SetButton(Stick, 0, pressed);
            ASSERT_NE(AwaitCalls(from, Method::SetParameters, SpringOn(Stick)), NotFound);
        }
    }
};

// A window of the test that has the activation, as the simulator would.
class ActiveWindow {
public:
    ActiveWindow() {
        window_ = CreateWindowExW(0, L"STATIC", L"Simulator", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                  0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        SetForegroundWindow(window_);
        SetActiveWindow(window_);
    }
    ~ActiveWindow() {
        DestroyWindow(window_);
    }
    HWND Handle() const {
        return window_;
    }

private:
    HWND window_;
};

TEST_F(Tray, IconFollowsTheStickAndGoesAtTheQuit) {
    StartProgram(true, TrimOnTheThrottle());
    ASSERT_TRUE(AwaitForces());
    Icons calls = AwaitTip(0, OnTip, "the forces on the stick");
    ASSERT_TRUE(IconCallsAre(calls, {
                                        {NIM_ADD, NIF_MESSAGE | Look, StartTip, L""},
                                        {NIM_SETVERSION, 0, L"", L""},
                                        {NIM_MODIFY, Look, OnTip, L""},
                                    }));
    EXPECT_EQ(calls[0].hwnd, reinterpret_cast<uintptr_t>(program->Window()));
    EXPECT_NE(calls[0].callbackMessage, 0u);
    EXPECT_EQ(calls[1].version, static_cast<UINT>(NOTIFYICON_VERSION_4));
    for (const IconCall& c : calls) {
        EXPECT_TRUE(c.result) << Describe(c);
    }
    const uintptr_t onIcon = calls[2].icon;
    EXPECT_NE(onIcon, 0u);
    EXPECT_NE(calls[0].icon, onIcon) << "the start shows the other image";
    const ActiveWindow simulator;

    // A new choice in the window or the menu; a choice that changes nothing said changes nothing.
    const struct {
        const char* what;
        std::function<void()> choose;
        std::wstring tip;
    } choices[] = {
        {"button 6 in the list", [&] { program->SelectRow(Control::ButtonList, 5); },
         L"Quelna: forces on Virtual FFB Stick, trim button 6 on Virtual Throttle"},
        {"the progressive trimmer", [&] { program->Command(ProgressiveCommand); },
         L"Quelna: forces on Virtual FFB Stick"},
        {"button 3, then the instantaneous trimmer",
         [&] {
             program->SelectRow(Control::ButtonList, 2);
             program->Command(InstantaneousCommand);
         },
         OnTip},
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.what);
        const size_t from = IconCallCount();
        choice.choose();
        EXPECT_TRUE(IconCallsAre(AwaitTip(from, choice.tip, choice.what),
                                 {{NIM_MODIFY, Look, choice.tip, L""}}));
    }

    // The stick goes and comes back: a balloon each time. The throttle goes: only the tooltip.
    const struct {
        const char* what;
        int device;
        bool plugged;
        std::wstring tip;
        UINT flags;
        const wchar_t* info;
    } steps[] = {
        {"stick unplugged", Stick, false, OffTip, Look | NIF_INFO,
         L"Forces off: Virtual FFB Stick was unplugged"},
        {"stick back", Stick, true, OnTip, Look | NIF_INFO, L"Forces on: Virtual FFB Stick"},
        {"throttle unplugged", Throttle, false, L"Quelna: forces on Virtual FFB Stick", Look, L""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const size_t from = IconCallCount();
        Replug(step.device, step.plugged);
        calls = AwaitTip(from, step.tip, step.what);
        ASSERT_TRUE(IconCallsAre(calls, {{NIM_MODIFY, step.flags, step.tip, step.info}}));
        EXPECT_EQ(calls[0].icon == onIcon, step.tip != OffTip) << "the image of the state";
        EXPECT_NE(calls[0].icon, 0u);
    }

    EXPECT_EQ(GetForegroundWindow(), simulator.Handle()) << "a balloon took the activation";

    // "&Init DirectInput" with the forces on before and after: nothing to tell.
    const size_t beforeInit = IconCallCount();
    const size_t logged = stick.LogLength();
    program->Command(InitDirectInputCommand);
    ASSERT_NE(AwaitCalls(logged, Method::Start, SpringOn(Stick)), NotFound);
    // Answered once the command, whose last step shows the listing, has returned.
    ASSERT_TRUE(SendMessageTimeoutW(program->Window(), WM_NULL, 0, 0, SMTO_NORMAL, 10000, nullptr));
    EXPECT_TRUE(IconCallsAre(From(fakedi::IconCalls(), beforeInit), {}));

    EXPECT_EQ(program->Quit(), 0u);
    calls = From(fakedi::IconCalls(), beforeInit);
    ASSERT_TRUE(IconCallsAre(calls, {{NIM_DELETE, 0, L"", L""}}));
    EXPECT_TRUE(calls[0].result);
}

// A simulator with its own force feedback holds the stick for about 2 s: the tooltip and a
// balloon say so, the program asks for the stick once a second and plays once it has it.
TEST_F(Tray, AStickHeldByAnotherProgramIsToldAndTakenWhenFree) {
    const std::wstring held = L"Forces off: Virtual FFB Stick is held by another program (switch "
                              L"off the simulator's own force feedback)";
    constexpr size_t Refusals = 3; // the start's acquisition and two looks a second apart
    fakedi::Queue(Method::Acquire, Target::Device(Stick), DIERR_OTHERAPPHASPRIO, Refusals);
    StartProgram(true, TrimOnTheThrottle());
    Icons calls = AwaitTip(0, held, "the stick held by another program");
    ASSERT_TRUE(IconCallsAre(calls, {
                                        {NIM_ADD, NIF_MESSAGE | Look, StartTip, L""},
                                        {NIM_SETVERSION, 0, L"", L""},
                                        {NIM_MODIFY, NIF_INFO | Look, held, held},
                                    }));
    EXPECT_EQ(calls[2].infoFlags, static_cast<DWORD>(NIIF_WARNING));

    calls = AwaitTip(calls.size(), OnTip, "the forces once the stick is free");
    ASSERT_TRUE(IconCallsAre(
        calls, {{NIM_MODIFY, NIF_INFO | Look, OnTip, L"Forces on: Virtual FFB Stick"}}));
    const fakedi::Log log = stick.CallsFrom(0);
    EXPECT_EQ(Count(log, Method::Acquire, Target::Device(Stick)), Refusals + 1);
    // Started again once, after the acquisition that got the stick.
    const size_t got = EndOf(log, Method::Acquire, Target::Device(Stick), Refusals + 1);
    ASSERT_NE(got, NotFound);
    const fakedi::Log after = Slice(log, got);
    for (const Target& effect : {SpringOn(Stick), DamperOn(Stick), FrictionOn(Stick)}) {
        EXPECT_EQ(Count(after, Method::Start, effect), 1u) << TargetText(effect);
    }
    EXPECT_EQ(program->Quit(), 0u);
}

// Started without the stick, with the box open: the stick plugged in is named by the balloon,
// though no stick had the forces before.
TEST_F(Tray, TheStickPluggedInAfterAStartWithoutItIsNamed) {
    fakedi::SetPlugged(Stick, false);
    fakedi::SetPlugged(Throttle, false);
    StartProgram(true, TrimOnTheThrottle());
    ASSERT_NE(program->WaitForMessageBox(), nullptr) << "the box without a joystick";
    const size_t from = IconCallCount();
    Replug(Stick, true);
    const std::wstring tip = L"Quelna: forces on Virtual FFB Stick";
    EXPECT_TRUE(
        IconCallsAre(AwaitTip(from, tip, "the forces on the stick"),
                     {{NIM_MODIFY, Look | NIF_INFO, tip, L"Forces on: Virtual FFB Stick"}}));
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Tray, TaskbarCreatedAddsTheIconAgain) {
    StartProgram(true, TrimOnTheThrottle());
    ASSERT_TRUE(AwaitForces());
    AwaitTip(0, OnTip, "the forces on the stick");
    const size_t from = IconCallCount();
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_TRUE(
        SendMessageTimeoutW(program->Window(), taskbarCreated, 0, 0, SMTO_NORMAL, 10000, nullptr));
    const Icons calls = From(fakedi::IconCalls(), from);
    ASSERT_FALSE(calls.empty());
    EXPECT_TRUE(IconCallsAre({calls.front()}, {{NIM_ADD, NIF_MESSAGE | Look, OnTip, L""}}));
    // This shell still shows the icon, so it refuses the add; the program then sets its look.
    std::vector<ExpectedIcon> rest = {{NIM_SETVERSION, 0, L"", L""}};
    if (!calls.front().result) {
        rest.insert(rest.begin(), {NIM_MODIFY, NIF_MESSAGE | Look, OnTip, L""});
    }
    EXPECT_TRUE(IconCallsAre(From(calls, 1), rest));
    EXPECT_TRUE(calls.back().result);
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Tray, MinimizeHidesAndTheIconBringsTheWindowBackWithoutActivation) {
    StartProgram(true, TrimOnTheThrottle());
    ASSERT_TRUE(AwaitForces());
    AwaitTip(0, OnTip, "the forces on the stick");
    const ActiveWindow simulator;
    for (UINT notice : {NIN_SELECT, NIN_KEYSELECT}) {
        SCOPED_TRACE(notice == NIN_SELECT ? "click" : "Enter or Space");
        SendMessageTimeoutW(program->Window(), WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_NORMAL, 10000,
                            nullptr);
        ASSERT_TRUE(LooksUntil([&] { return !IsWindowVisible(program->Window()); }))
            << "the minimized window stays visible";
        Click(notice);
        ASSERT_TRUE(LooksUntil([&] {
            return IsWindowVisible(program->Window()) && !IsIconic(program->Window());
        })) << "the window did not come back";
        EXPECT_EQ(GetForegroundWindow(), simulator.Handle()) << "the window took the activation";
    }
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Tray, MinimizedStartStaysInTheTray) {
    StartProgram(true, TrimOnTheThrottle(), "", nullptr, L"", SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(AwaitForces());
    AwaitTip(0, OnTip, "the forces on the stick");
    // A few ticks of the trimmer, which watches the throttle's button.
    ASSERT_NE(AwaitCalls(0, Method::Poll, Target::Device(Throttle), 5), NotFound);
    EXPECT_FALSE(IsWindowVisible(program->Window())) << "the window of a minimized start shows";
    Click(NIN_SELECT);
    EXPECT_TRUE(LooksUntil([&] { return IsWindowVisible(program->Window()); }));
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Tray, AFailedSaveIsSaidWhileTheWindowIsHidden) {
    StartProgram(true, TrimOnTheThrottle(), "", nullptr, L"", SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(AwaitForces());
    ASSERT_TRUE(SetFileAttributesW(program->File(L"opt.dat").c_str(), FILE_ATTRIBUTE_READONLY));
    program->Command(BothCommand);
    std::vector<ModalBox> boxes;
    EXPECT_EQ(program->QuitAnswering(boxes), 0u);
    EXPECT_FALSE(IsWindowVisible(program->Window()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Quelna");
    EXPECT_TRUE(std::any_of(boxes[0].texts.begin(), boxes[0].texts.end(), [](const auto& t) {
        return t.find(L"read-only") != std::wstring::npos;
    })) << testing::PrintToString(boxes[0].texts);
    SetFileAttributesW(program->File(L"opt.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Tray, CentreTheTrimSendsTheSpringToTheMiddleOnce) {
    ASSERT_NO_FATAL_FAILURE(StartAndTrimAtTheStick());
    size_t from = stick.LogLength();
    program->Command(CentreTrimCommand);
    const size_t centred = AwaitCalls(from, Method::SetParameters, SpringOn(Stick));
    ASSERT_NE(centred, NotFound);
    ASSERT_NE(AwaitCalls(centred, Method::Poll, Target::Device(Stick), 3), NotFound);
    fakedi::Log updates = stick.CallsFrom(from);
    std::erase_if(updates, [](const fakedi::Call& c) { return c.method != Method::SetParameters; });
    ASSERT_TRUE(CallsAre(updates, {{Method::SetParameters, SpringOn(Stick)}}));
    EXPECT_EQ(StrengthOf(updates[0].effect), 4500) << fakedi::Describe(updates[0]);
    EXPECT_EQ(OffsetOf(updates[0].effect, 0), 0);
    EXPECT_EQ(OffsetOf(updates[0].effect, 1), 0);

    // The button held: the slack spring stays as it is, and the release trims at the stick.
    from = stick.SetButton(Stick, 0, true);
    ASSERT_NE(AwaitCalls(from, Method::SetParameters, SpringOn(Stick)), NotFound);
    from = stick.LogLength();
    program->Command(CentreTrimCommand);
    ASSERT_NE(AwaitCalls(from, Method::Poll, Target::Device(Stick), 5), NotFound);
    EXPECT_EQ(Count(stick.CallsFrom(from), Method::SetParameters, SpringOn(Stick)), 0u);
    from = stick.SetButton(Stick, 0, false);
    const size_t trimmed = AwaitCalls(from, Method::SetParameters, SpringOn(Stick));
    ASSERT_NE(trimmed, NotFound);
    const fakedi::Call recentred = stick.CallsFrom(trimmed - 1).front();
    EXPECT_EQ(OffsetOf(recentred.effect, 0), 4999) << fakedi::Describe(recentred);
    EXPECT_EQ(OffsetOf(recentred.effect, 1), -4999);
    EXPECT_EQ(program->Quit(), 0u);
}

// The popup menu of the program, once it shows.
HWND AwaitMenuOf(const RunningProgram& running) {
    DWORD program = 0;
    GetWindowThreadProcessId(running.Window(), &program);
    HWND menu = nullptr;
    LooksUntil([&] {
        menu = FindWindowW(L"#32768", nullptr);
        DWORD owner = 0;
        GetWindowThreadProcessId(menu, &owner);
        return menu != nullptr && IsWindowVisible(menu) && owner == program;
    });
    return menu;
}

TEST_F(Tray, TheIconsMenuCentresTheTrimThroughTheWindowsCommand) {
    ASSERT_NO_FATAL_FAILURE(StartAndTrimAtTheStick());

    // A right click on the icon, then the item's mnemonic, as the user's keyboard gives it.
    const size_t from = stick.LogLength();
    PostMessageW(program->Window(), CallbackMessage(), MAKEWPARAM(10, 10),
                 MAKELPARAM(WM_CONTEXTMENU, IconId));
    HWND menu = AwaitMenuOf(*program);
    ASSERT_NE(menu, nullptr) << "no menu opened";
    PostMessageW(menu, WM_CHAR, L't', 0);
    const size_t centred = AwaitCalls(from, Method::SetParameters, SpringOn(Stick));
    ASSERT_NE(centred, NotFound);
    const fakedi::Call update = stick.CallsFrom(centred - 1).front();
    EXPECT_EQ(OffsetOf(update.effect, 0), 0) << fakedi::Describe(update);
    EXPECT_EQ(OffsetOf(update.effect, 1), 0);
    EXPECT_EQ(program->Quit(), 0u);
}

TEST_F(Tray, SecondStartHandsItsSettingsFileToTheRunningOne) {
    StartProgram(true, SettingsFileWithSpring(70));
    ASSERT_TRUE(AwaitForces());
    ASSERT_TRUE(program->WaitForText(Control::SpringEdit, L"70"));
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    // Starts Quelna from a folder of its own that holds other.dat; that file's path.
    const auto secondStart = [&](const char* name, const std::wstring& arguments) {
        RunningProgram second(std::wstring(L"Tray.") + std::wstring(test.begin(), test.end()) +
                                  L"." + std::wstring(name, name + strlen(name)),
                              nullptr);
        second.WriteSettingsFile(SettingsFileWithSpring(30), L"other.dat");
        EXPECT_TRUE(second.Launch(arguments));
        EXPECT_EQ(second.WaitForExit(), 0u) << "the second start";
        EXPECT_EQ(QuelnaWindows(), 1);
        return second.File(L"other.dat");
    };

    // The same file again, or none named (from another folder): the running one only shows
    // itself.
    const ActiveWindow simulator;
    SendMessageTimeoutW(program->Window(), WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_NORMAL, 10000,
                        nullptr);
    ASSERT_TRUE(LooksUntil([&] { return !IsWindowVisible(program->Window()); }));
    size_t from = stick.LogLength();
    secondStart("same", L"\"" + program->File(L"opt.dat") + L"\"");
    EXPECT_TRUE(LooksUntil([&] {
        return IsWindowVisible(program->Window()) && !IsIconic(program->Window());
    })) << "the running one stays in the tray";
    EXPECT_EQ(GetForegroundWindow(), simulator.Handle()) << "the running one took the activation";
    secondStart("none", L"");
    // The first answer may come just before the handed command line is acted on, the second
    // comes after it.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(
            SendMessageTimeoutW(program->Window(), WM_NULL, 0, 0, SMTO_NORMAL, 10000, nullptr));
    }
    EXPECT_EQ(Count(stick.CallsFrom(from), Method::Release, Target::Root()), 0u);

    // Another file, named from the second start's own folder: stored, then taken.
    from = stick.LogLength();
    const std::wstring other = secondStart("other", L"other.dat");
    ASSERT_NE(AwaitCalls(from, Method::Start, SpringOn(Stick)), NotFound);
    const fakedi::Log cycle = stick.CallsFrom(from);
    const auto spring = std::find_if(cycle.begin(), cycle.end(), [](const fakedi::Call& c) {
        return c.method == Method::CreateEffect && IsEqualGUID(c.guid, GUID_Spring);
    });
    ASSERT_NE(spring, cycle.end());
    EXPECT_EQ(StrengthOf(spring->effect), 3000) << fakedi::Describe(*spring);
    EXPECT_TRUE(program->WaitForText(Control::SpringEdit, L"30"));
    EXPECT_EQ(program->SettingsFile(), SettingsFileWithSpring(70)) << "the first file";

    // A refused name: the box of the settings file, and the file in use stays. A relative name
    // is judged in the second start's folder, which has no profiles, not in the running one's.
    ASSERT_TRUE(CreateDirectoryW(program->File(L"profiles").c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS);
    const struct {
        const char* name;
        std::wstring arguments;
        std::wstring said;
    } refusals[] = {
        {"refused", L"one two", L"2 arguments"},
        {"relative", L"profiles\\AH-64.dat", L"relative\\profiles\\\" does not exist."},
    };
    const std::wstring goesOn = L"This run uses " + other + L".";
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        secondStart(refusal.name, refusal.arguments);
        std::vector<ModalBox> boxes;
        ASSERT_TRUE(program->AnswerBoxesUntil([&] { return !boxes.empty(); }, boxes, "the box"));
        ASSERT_EQ(boxes.size(), 1u);
        for (const std::wstring& said : {refusal.said, goesOn}) {
            EXPECT_TRUE(
                std::any_of(boxes[0].texts.begin(), boxes[0].texts.end(),
                            [&](const auto& t) { return t.find(said) != std::wstring::npos; }))
                << testing::PrintToString(said) << " in " << testing::PrintToString(boxes[0].texts);
        }
        ASSERT_TRUE(LooksUntil([&] { return program->WaitForMessageBox(0) == nullptr; }))
            << "the box stays";
    }
    program->MoveSlider(Control::SpringSlider, 40);
    std::vector<ModalBox> boxes;
    EXPECT_EQ(program->QuitAnswering(boxes), 0u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(program->SettingsFile(), SettingsFileWithSpring(70)) << "the first file";
    EXPECT_EQ(FileBytes(other), SettingsFileWithSpring(40)) << "the file in use";
    EXPECT_TRUE(FileBytes(program->File(L"profiles\\AH-64.dat")).empty())
        << "the running one's profiles";
}

} // namespace
