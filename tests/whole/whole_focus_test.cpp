// Quelna is started while a simulator flies: it brings its forces up without ever taking the
// focus from it. Windows of other tests would move the focus too, so this test runs alone.
#include "whole_program.h"

#include <atomic>
#include <set>
#include <thread>

namespace {

using fakedi::Method;

constexpr int Stick = 0;

DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

// A window of another process than Quelna's, with a thread of its own that answers its
// messages: the simulator that has the focus.
class Simulator {
public:
    Simulator() {
        thread_ = std::thread([this] { Run(); });
        ready_.wait(false);
    }
    ~Simulator() {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    HWND Window() const {
        return window_;
    }

private:
    void Run() {
        window_ = CreateWindowExW(0, L"Static", L"Simulator", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                  nullptr, nullptr, nullptr, nullptr);
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        ready_ = true;
        ready_.notify_one();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.message == WM_CLOSE && message.hwnd == window_) {
                DestroyWindow(window_);
                break;
            }
            DispatchMessageW(&message);
        }
    }

    std::atomic<bool> ready_{false};
    HWND window_ = nullptr;
    std::thread thread_;
};

// Notes the process of every window that has the focus, however briefly, while it lives.
class FocusWatch {
public:
    FocusWatch() : thread_([this] { Run(); }) {}
    ~FocusWatch() {
        Stop();
    }
    std::set<DWORD> Stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        return seen_;
    }

private:
    void Run() {
        constexpr DWORD Period = 2; // ms
        while (!stop_) {
            seen_.insert(ProcessOf(GetForegroundWindow()));
            Sleep(Period);
        }
    }

    std::atomic<bool> stop_{false};
    std::set<DWORD> seen_;
    std::thread thread_;
};

TEST_F(WholeProgram, StartingTakesNoFocusFromTheSimulator) {
    fakedi::Reset();
    ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}), Stick);
    Simulator simulator;
    ASSERT_EQ(GetForegroundWindow(), simulator.Window()) << "the simulator has no focus";
    FocusWatch watch;
    StartProgram();
    ASSERT_TRUE(AwaitFirstTick());
    ASSERT_NE(AwaitCalls(0, Method::Start, SpringOn(Stick), 2), NotFound) << "no forces";
    const std::set<DWORD> focused = watch.Stop();

    EXPECT_TRUE(IsWindowVisible(program->Window()));
    const DWORD quelna = ProcessOf(program->Window());
    EXPECT_EQ(focused.count(quelna), 0u) << "Quelna took the focus";
    EXPECT_EQ(GetForegroundWindow(), simulator.Window());
    EXPECT_EQ(program->Quit(), 0u);
}

// Enter, as the keyboard types it: to whichever window has the keyboard focus.
void PressEnter() {
    INPUT keys[2] = {};
    for (INPUT& key : keys) {
        key.type = INPUT_KEYBOARD;
        key.ki.wVk = VK_RETURN;
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof keys[0]);
}

// A save that fails at the quit is the one box that takes the focus, here from the simulator,
// which had it when the quit came: the pilot has just quit, and Enter answers the box.
TEST_F(WholeProgram, TheFailedSaveBoxTakesTheFocusSoEnterAnswersIt) {
    fakedi::Reset();
    ASSERT_EQ(fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}), Stick);
    Simulator simulator;
    StartProgram(true, InitialSettingsFile);
    ASSERT_TRUE(AwaitFirstTick());
    ASSERT_TRUE(SetFileAttributesW(program->File(L"opt.dat").c_str(), FILE_ATTRIBUTE_READONLY));
    program->MoveSlider(Control::SpringSlider, 30);
    ASSERT_EQ(GetForegroundWindow(), simulator.Window()) << "the simulator has no focus";
    program->Command(ExitCommand);
    HWND box = program->WaitForMessageBox();
    ASSERT_NE(box, nullptr) << "no box for the failed save";
    EXPECT_TRUE(LooksUntil([&] { return GetForegroundWindow() == box; }))
        << "the box has not the focus; the foreground window is of process "
        << ProcessOf(GetForegroundWindow());
    PressEnter();
    EXPECT_EQ(program->WaitForExit(5000), 0u) << "Enter did not answer the box";
    SetFileAttributesW(program->File(L"opt.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
