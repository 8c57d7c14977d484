// The message loop and the quit sequence, run through wWinMain against the double.
#include "call_table.h"
#include "fake_dinput.h"
#include "program_fixture.h"

#include "state/controller_state.h"
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int);

namespace {

using fakedi::Method;
using fakedi::Target;

constexpr UINT Probe = WM_APP + 1;

struct Seen {
    UINT message;
    size_t callsBefore; // DirectInput calls logged when the window procedure got it
};

std::vector<Seen> seen;
WNDPROC programProc = nullptr;

// Sits in front of the program's window procedure and notes what the loop dispatches.
LRESULT CALLBACK Spy(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == Probe || message == WM_QUIT) {
        seen.push_back({message, fakedi::CallCount()});
    }
    return CallWindowProcW(programProc, window, message, wParam, lParam);
}

int RunProgram() {
    return wWinMain(GetModuleHandleW(nullptr), nullptr, const_cast<PWSTR>(L""), SW_SHOW);
}

constexpr int MaxPauses = 20; // far more than any test here needs

// Calls `tick` with the count of each 50 ms pause, the tick's. Any pause counts towards
// MaxPauses: past it the test fails and the window goes, so that a loop that never pauses as
// the test waits for ends instead of hanging.
void OnTicks(const std::function<void(int tick)>& tick) {
    onPause = [tick, pauses = 0, ticks = 0](DWORD milliseconds) mutable {
        if (++pauses == MaxPauses + 1) {
            ADD_FAILURE() << "still running after " << MaxPauses << " pauses, " << ticks
                          << " of them of 50 ms, waiting for the test's tick";
            DestroyWindow(viewState.mainWindow);
        } else if (pauses <= MaxPauses && milliseconds == 50) {
            tick(++ticks);
        }
    };
}

class MainLoop : public testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        seen.clear();
        fakedi::AddDevice(L"Force Stick", true, {true, true});
    }
    void TearDown() override {
        DestroyTestMainWindow();
    }
    ScratchDirectory directory{L"main-loop"};
};

TEST_F(MainLoop, DrainsTheQueueBeforeEachTickAndEndsWithTheQuitValue) {
    int pauses = 0;
    size_t callsAtPost = 0;
    OnTicks([&](int tick) {
        pauses = tick;
        if (pauses == 1) {
            programProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                viewState.mainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Spy)));
            callsAtPost = fakedi::CallCount();
            for (int i = 0; i < 5; ++i) {
                PostMessageW(viewState.mainWindow, Probe, i, 0);
            }
        } else if (pauses == 3) {
            // A quit request addressed to the window: it ends the loop without reaching it.
            PostMessageW(viewState.mainWindow, WM_QUIT, 7, 0);
        }
    });

    EXPECT_EQ(RunProgram(), 7);

    ASSERT_EQ(seen.size(), 5u) << "the probes, and never WM_QUIT";
    for (const Seen& s : seen) {
        EXPECT_EQ(s.message, Probe);
        EXPECT_EQ(s.callsBefore, callsAtPost) << "a tick ran before the queue was empty";
    }
    EXPECT_EQ(pauses, 3);
}

TEST_F(MainLoop, FirstTickOnlyInitializesAndQuitReleasesEverything) {
    OnTicks([](int tick) {
        if (tick == 2) {
            DestroyWindow(viewState.mainWindow);
        }
    });

    EXPECT_EQ(RunProgram(), 0);

    std::vector<fakedi::Call> calls = LoggedCalls(0, true);
    size_t firstPause = 0;
    while (firstPause < calls.size() &&
           !(calls[firstPause].method == Method::Pause && calls[firstPause].milliseconds == 50)) {
        ++firstPause;
    }
    ASSERT_LT(firstPause, calls.size());
    for (size_t i = 0; i < firstPause; ++i) {
        EXPECT_NE(calls[i].method, Method::Poll) << "a trimmer ran in the first tick";
    }
    // Second tick: the instantaneous trimmer polls its controller, then the window goes.
    const std::vector<fakedi::Call> rest(calls.begin() + firstPause + 1, calls.end());
    EXPECT_TRUE(CallsAre(rest, {
                                   {Method::Poll, Target::Device(0)},
                                   {Method::GetDeviceState, Target::Device(0), sizeof(DIJOYSTATE2)},
                                   {Method::Pause, NoObject, 50},
                                   {Method::Pause, NoObject, 100},
                                   {Method::Stop, SpringOn(0)},
                                   {Method::Stop, DamperOn(0)},
                                   {Method::Stop, FrictionOn(0)},
                                   {Method::Unacquire, Target::Device(0)},
                                   {Method::Release, SpringOn(0)},
                                   {Method::Release, DamperOn(0)},
                                   {Method::Release, FrictionOn(0)},
                                   {Method::SetProperty, Target::Device(0)},
                                   {Method::Release, Target::Device(0)},
                                   {Method::Release, Target::Root()},
                               }));
    // Unacquired, the stick gets its own centring back before it is let go.
    const std::vector<fakedi::Call> centring = fakedi::Calls(Method::SetProperty);
    ASSERT_EQ(centring.size(), 2u);
    EXPECT_EQ(centring[0].propDword, static_cast<DWORD>(DIPROPAUTOCENTER_OFF));
    EXPECT_EQ(centring[1].propDword, static_cast<DWORD>(DIPROPAUTOCENTER_ON));
    EXPECT_EQ(centring[1].property, reinterpret_cast<uintptr_t>(&DIPROP_AUTOCENTER));
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;

    const unsigned char initial[28] = {0x09, 0xB5, 0xA4, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0x2D, 0,
                                       0,    0,    0x50, 0,    0, 0, 0, 0, 0, 0, 0, 1, 0,    0};
    unsigned char stored[64] = {};
    DWORD read = 0;
    HANDLE file = CreateFileW(L"opt.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ReadFile(file, stored, sizeof stored, &read, nullptr);
    CloseHandle(file);
    ASSERT_EQ(read, sizeof initial);
    EXPECT_EQ(memcmp(stored, initial, sizeof initial), 0);
}

TEST_F(MainLoop, WithBothTrimmersOffATickOnlyPauses) {
    int ticks = 0;
    size_t callsAfterInit = 0;
    OnTicks([&](int tick) {
        ticks = tick;
        if (ticks == 1) {
            SendMessageW(viewState.mainWindow, WM_COMMAND, 32703, 0); // "None"
            callsAfterInit = fakedi::CallCount();
        } else if (ticks == 4) {
            // Ticks 2 to 4 left nothing in the log but their pauses.
            EXPECT_EQ(fakedi::CallCount(), callsAfterInit + 3) << fakedi::DescribeLog();
            DestroyWindow(viewState.mainWindow);
        }
    });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(ticks, 4);
}

} // namespace
