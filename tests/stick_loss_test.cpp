// A force-feedback stick that loses its input (a resume from sleep) or that another program holds
// gets its forces back by itself, in every trimmer mode, without the look at it ever acting as a
// trim; against the DirectInput double's call log.
#include "call_table.h"
#include "fake_dinput.h"
#include "program_fixture.h"

#include "controller/idle_tick.h"
#include "controller/init_cycle.h"
#include "input/controller_identity.h"
#include "input/game_controllers.h"
#include "settings/settings_file.h"
#include "state/controller_state.h"
#include "ui/main_window.h"
#include "ui/notification_icon.h"
#include "ui/view_step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using fakedi::Method;
using fakedi::Target;

constexpr int Throttle = 0; // row 0, no force feedback
constexpr int Stick = 1;    // row 1, the force-feedback stick
// Ticks last 50 ms and their work: 19 of them stay within a second.
constexpr int TicksInASecond = 19;
constexpr LONG Centre = 32768; // trims to 0
const wchar_t* const HeldTip = L"Forces off: Force Stick is held by another program (switch off "
                               L"the simulator's own force feedback)";

struct Mode {
    const char* name;
    uint8_t mode;
    int trimRow;
    bool stickRead; // the trimmers read the stick every tick
};

const Mode Modes[] = {
    {"None", None, Stick, false},
    {"Instantaneous, trim button on the stick", Instantaneous, Stick, true},
    {"Instantaneous, trim button on the throttle", Instantaneous, Throttle, false},
    {"Progressive", Progressive, Stick, true},
    {"Both, trim button on the throttle", Both, Throttle, true},
};

class StickLoss : public testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        ASSERT_TRUE(CreateTestMainWindow());
    }
    void TearDown() override {
        FreeDirectInput();
        DestroyTestMainWindow();
    }
    // Takes the last case's program down, keeping the window; the settings it stored go too.
    static void Fresh() {
        FreeDirectInput();
        DeleteFileW(L"opt.dat");
        DeleteFileW(L"opt.ini");
        fakedi::Reset();
        controllerState = ControllerState{};
        identityState = IdentityState{};
        settingsFileState = SettingsFileState{};
        trayState = TrayState{};
    }
    // Brings the program up with the mode, the trim button 0 on the row, and the stick centred,
    // from a settings file that holds them.
    static void Start(const Mode& m) {
        const uint8_t row = static_cast<uint8_t>(m.trimRow);
        const unsigned char bytes[28] = {0x09, 0xB5, 0xA4, 0x08, row, 0, 0, 0, 0, 0, 0, 0, 45,
                                         0,    0,    0,    80,   0,   0, 0, 0, 0, 0, 0, 0, m.mode};
        HANDLE file = CreateFileW(L"opt.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, bytes, sizeof bytes, &written, nullptr);
        CloseHandle(file);
        ASSERT_EQ(written, sizeof bytes);
        ASSERT_EQ(fakedi::AddDevice(L"Throttle", false, {false, false}), Throttle);
        ASSERT_EQ(fakedi::AddDevice(L"Force Stick", true, {true, true}), Stick);
        fakedi::State(Stick).lX = Centre;
        fakedi::State(Stick).lY = Centre;
        IdleTick(); // the first tick initializes
        ShowWhatChanged();
        ASSERT_EQ(controllerState.live.trimmerMode, m.mode);
        ASSERT_EQ(controllerState.live.deviceIndex, m.trimRow);
    }
    // The stick's effects, each started how many times since the log was cleared.
    static std::vector<size_t> Starts() {
        std::vector<size_t> starts;
        for (const Target& effect : {SpringOn(Stick), DamperOn(Stick), FrictionOn(Stick)}) {
            starts.push_back(fakedi::Calls(Method::Start, effect).size());
        }
        return starts;
    }
    static bool AllPlaying() {
        size_t playing = 0;
        for (size_t i = 0; i < fakedi::ObjectCount(); ++i) {
            const fakedi::ObjectRecord& rec = fakedi::ObjectAt(i);
            playing += rec.id.kind == fakedi::ObjectKind::Effect && rec.refCount > 0 && rec.playing;
        }
        return playing == 3;
    }
    // Runs ticks until the stick was acquired again, at most `most`; the ticks it took, or -1.
    static int TicksUntilAcquired(int most) {
        for (int tick = 1; tick <= most; ++tick) {
            IdleTick();
            ShowWhatChanged();
            for (const fakedi::Call& call : fakedi::Calls(Method::Acquire, Target::Device(Stick))) {
                if (call.result == DI_OK) {
                    return tick;
                }
            }
        }
        return -1;
    }
    ScratchDirectory directory{L"stick-loss"};
};

TEST_F(StickLoss, NoticedWithinASecondInEveryModeAndItsEffectsStartedOnce) {
    // Lost at each point of the look's round, so that the worst one is among them.
    for (const Mode& m : Modes) {
        for (int before : {0, 7, 17}) {
            SCOPED_TRACE(std::string(m.name) + ", lost after " + std::to_string(before) + " ticks");
            Fresh();
            Start(m);
            for (int tick = 0; tick < before; ++tick) {
                IdleTick();
                ShowWhatChanged();
            }
            // What the stick shows meanwhile must never trim where the trimmers do not read it.
            if (!m.stickRead) {
                fakedi::State(Stick).rgbButtons[0] = 0x80;
                fakedi::State(Stick).lX = 65535;
                fakedi::State(Stick).rgdwPOV[0] = 0;
            }
            ButtonEdge edges[TrackedButtons];
            std::memcpy(edges, inputContext.buttonEdges[Stick], sizeof edges);
            fakedi::LoseInput(Stick);
            fakedi::ClearLog();

            const int ticks = TicksUntilAcquired(TicksInASecond);
            ASSERT_GT(ticks, 0) << "waited a second in vain for the stick to be acquired again\n"
                                << fakedi::DescribeLog();
            EXPECT_EQ(ticks, m.stickRead ? 1 : 18 - before);
            EXPECT_EQ(Starts(), (std::vector<size_t>{1, 1, 1})) << fakedi::DescribeLog();
            EXPECT_TRUE(AllPlaying());
            // A second later nothing more is started.
            for (int tick = 0; tick < TicksInASecond; ++tick) {
                IdleTick();
                ShowWhatChanged();
            }
            EXPECT_EQ(Starts(), (std::vector<size_t>{1, 1, 1}));
            if (!m.stickRead) {
                EXPECT_EQ(controllerState.trimX, 0);
                EXPECT_EQ(controllerState.trimY, 0);
                EXPECT_TRUE(controllerState.trimArmed);
                EXPECT_EQ(fakedi::Calls(Method::SetParameters).size(), 0u);
                EXPECT_EQ(std::memcmp(edges, inputContext.buttonEdges[Stick], sizeof edges), 0);
            }
        }
    }
}

// The spring comes back as it was: slack while the trim button is held.
TEST_F(StickLoss, EffectsStartWithTheParametersTheyHad) {
    Start(Modes[1]);
    fakedi::State(Stick).rgbButtons[0] = 0x80;
    IdleTick();
    ShowWhatChanged();
    ASSERT_FALSE(controllerState.trimArmed);
    fakedi::LoseInput(Stick);
    fakedi::ClearLog();

    ASSERT_EQ(TicksUntilAcquired(1), 1);

    EXPECT_TRUE(CallsAre(LoggedCalls(), {
                                            {Method::Poll, Target::Device(Stick)},
                                            {Method::Acquire, Target::Device(Stick)},
                                            {Method::Start, SpringOn(Stick), 1},
                                            {Method::Start, DamperOn(Stick), 1},
                                            {Method::Start, FrictionOn(Stick), 1},
                                            {Method::GetDeviceState, Target::Device(Stick)},
                                        }));
    EXPECT_FALSE(controllerState.trimArmed);
}

// Another program has the stick for 3 s: the program asks for it once a second, never reads it
// meanwhile, says so in the tooltip, and starts the effects once it has it.
TEST_F(StickLoss, HeldByAnotherProgramForThreeSeconds) {
    constexpr int Refusals = 4; // the acquisition of the cycle, then one a second
    for (const Mode& m : Modes) {
        SCOPED_TRACE(m.name);
        Fresh();
        fakedi::Queue(Method::Acquire, Target::Device(Stick), DIERR_OTHERAPPHASPRIO, Refusals);
        Start(m);
        EXPECT_TRUE(inputContext.ffHeldElsewhere);
        EXPECT_EQ(std::wstring(trayState.tip), HeldTip);
        fakedi::ClearLog();

        for (int tick = 0; tick < 3 * 18; ++tick) {
            IdleTick();
            ShowWhatChanged();
        }
        EXPECT_EQ(fakedi::Calls(Method::Acquire, Target::Device(Stick)).size(), 3u);
        EXPECT_EQ(fakedi::Calls(Method::Poll, Target::Device(Stick)).size(), 0u);
        EXPECT_EQ(fakedi::Calls(Method::GetDeviceState, Target::Device(Stick)).size(), 0u);
        EXPECT_TRUE(inputContext.ffHeldElsewhere);
        fakedi::ClearLog();

        ASSERT_GT(TicksUntilAcquired(TicksInASecond), 0)
            << "waited a second in vain for the stick\n"
            << fakedi::DescribeLog();
        EXPECT_EQ(Starts(), (std::vector<size_t>{1, 1, 1}));
        EXPECT_FALSE(inputContext.ffHeldElsewhere);
        EXPECT_EQ(std::wstring(trayState.tip).rfind(L"Quelna: forces on Force Stick", 0), 0u)
            << Narrow(trayState.tip);
    }
}

} // namespace
