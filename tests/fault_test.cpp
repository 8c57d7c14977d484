// DirectInput failing at every call the program makes, in each of the four places it makes them:
// the first initialization, the trimmer ticks, a re-initialization and the quit. Whatever fails,
// the program returns, is left in the state its rules give for that failure, writes its
// settings at every release and releases every object it was given exactly once.
#include "box_texts.h"
#include "fake_dinput.h"
#include "modal_answerer.h"
#include "program_fixture.h"

#include "controller/idle_tick.h"
#include "controller/init_cycle.h"
#include "input/condition_effects.h"
#include "input/game_controllers.h"
#include "settings/settings_file.h"
#include "state/controller_state.h"
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using fakedi::Forever;
using fakedi::Method;
using fakedi::Target;

constexpr int MaxAcquireTries = 5;

// Scripted device 0 is the force-feedback stick, listed first and so table row 0, where the
// trim button is; device 1 is a controller without force feedback.
const Target Stick = Target::Device(0);
const Target Pedals = Target::Device(1);

enum class Phase { Init, Ticks, Reinit, Quit };

const char* PhaseName(Phase phase) {
    switch (phase) {
    case Phase::Init:
        return "initialization";
    case Phase::Ticks:
        return "ticks";
    case Phase::Reinit:
        return "re-initialization";
    case Phase::Quit:
        return "quit";
    }
    return "?";
}

// One queued result. Release is missing on purpose: the double's AddRef and Release only count
// references and take no results, and the program ignores what Release returns anyway.
struct Fault {
    Method method;
    Target target;
    HRESULT result = E_FAIL;
    int times = 1;
    int passes = 0;        // calls that work normally before the fault
    bool noObject = false; // a success that hands out no object
};

Fault NoObject(Method method, const Target& target) {
    Fault fault{method, target};
    fault.noObject = true;
    return fault;
}

std::vector<Fault> OnEveryEffect(Method method, HRESULT result) {
    std::vector<Fault> faults;
    for (const GUID* kind : {&GUID_Spring, &GUID_Damper, &GUID_Friction}) {
        faults.push_back({method, Target::EffectOn(0, *kind), result, Forever});
    }
    return faults;
}

void Inject(const std::vector<Fault>& faults) {
    for (const Fault& fault : faults) {
        fakedi::Queue(fault.method, fault.target, DI_OK, fault.passes);
        if (fault.noObject) {
            fakedi::QueueNoObject(fault.method, fault.target, fault.times);
        } else {
            fakedi::Queue(fault.method, fault.target, fault.result, fault.times);
        }
    }
}

// Both trimmers on, the trim button (button 0) on the force-feedback stick.
struct TickInput {
    BYTE button;
    LONG x, y;
    DWORD hat;
};
const TickInput TickScript[] = {
    {0, 32768, 32768, 0},    // hat forward: the progressive trimmer takes trimY to -125
    {0x80, 32768, 32768, 0}, // button pressed: the spring goes slack, the hat waits
    {0, 65535, 0, 18000},    // released in the corner: centre (10000, -10000), hat back: +125
    {0x80, 65535, 0, 18000}, // pressed again: slack once more
};

// What the case leaves. The DirectInput objects are checked after every phase but the quit,
// which takes everything down; the trims after the ticks, which are the only phase that moves
// them (a cycle sets them to 0 and leaves trimArmed as it was). A count of -1 is not checked.
struct Expected {
    const char* effects = "dfs"; // d, f, s: damper, friction, spring
    int rows = 2;
    bool root = true;
    const wchar_t* box = nullptr;
    int trimX = 10000;
    int trimY = -9875;
    bool armed = false;
    int acquires = -1;      // Acquire calls in the phase
    int reads = -1;         // GetDeviceState calls in the phase
    int springUpdates = -1; // SetParameters calls on the spring in the phase
};

// Ticks in which no poll reads: two polls a tick fail, nothing moves and nothing is sent.
Expected NothingRead(int acquires, int reads = 0) {
    return {.trimX = 0,
            .trimY = 0,
            .armed = true,
            .acquires = acquires,
            .reads = reads,
            .springUpdates = 0};
}

struct Case {
    const char* name;
    Phase phase;
    std::vector<Fault> faults;
    Expected expect;
};

std::string Effects() {
    return std::string(inputContext.damperEffect ? "d" : "") +
           (inputContext.frictionEffect ? "f" : "") + (inputContext.springEffect ? "s" : "");
}

void RunPhase(Phase phase) {
    switch (phase) {
    case Phase::Init:
        IdleTick(); // the first tick initializes
        break;
    case Phase::Ticks:
        for (const TickInput& input : TickScript) {
            DIJOYSTATE2& state = fakedi::State(0);
            state.rgbButtons[0] = input.button;
            state.lX = input.x;
            state.lY = input.y;
            state.rgdwPOV[0] = input.hat;
            IdleTick();
        }
        break;
    case Phase::Reinit:
        InitForceFeedback(false);
        break;
    case Phase::Quit:
        StopEffects();
        EXPECT_TRUE(FreeDirectInput()) << "the settings are written at the quit";
        break;
    }
}

void ExpectAllDown() {
    EXPECT_EQ(inputContext.directInput, nullptr);
    EXPECT_EQ(inputContext.deviceCount, 0);
    EXPECT_EQ(inputContext.ffDevice, nullptr);
    EXPECT_EQ(Effects(), "");
}

testing::AssertionResult StoredSettingsAre(const SettingsRecord& expected) {
    unsigned char stored[64] = {};
    DWORD read = 0;
    HANDLE file = CreateFileW(L"opt.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return testing::AssertionFailure() << "no settings file";
    }
    ReadFile(file, stored, sizeof stored, &read, nullptr);
    CloseHandle(file);
    if (read != sizeof SettingsMagic + sizeof expected) {
        return testing::AssertionFailure() << "the settings file has " << read << " bytes";
    }
    if (std::memcmp(stored, &SettingsMagic, sizeof SettingsMagic) != 0 ||
        std::memcmp(stored + sizeof SettingsMagic, &expected, sizeof expected) != 0) {
        return testing::AssertionFailure() << "the settings file holds other settings";
    }
    return testing::AssertionSuccess();
}

void CheckPhase(const Case& c, bool armedBefore, const ModalAnswerer& answerer) {
    const Expected& e = c.expect;
    if (c.phase == Phase::Reinit || c.phase == Phase::Quit) {
        // The case's directory had no settings file before this release.
        EXPECT_TRUE(StoredSettingsAre(MakeSettingsRecord())) << "written at the release";
    }
    if (c.phase == Phase::Quit) {
        ExpectAllDown();
        EXPECT_EQ(fakedi::Calls(Method::Stop).size(), 3u)
            << "each effect is stopped, refused or not";
    } else {
        EXPECT_EQ(Effects(), e.effects);
        EXPECT_EQ(inputContext.deviceCount, e.rows);
        EXPECT_EQ(inputContext.directInput != nullptr, e.root);
    }
    if (c.phase == Phase::Ticks) {
        EXPECT_EQ(controllerState.trimX, e.trimX);
        EXPECT_EQ(controllerState.trimY, e.trimY);
        EXPECT_EQ(controllerState.trimArmed, e.armed);
    } else {
        EXPECT_EQ(controllerState.trimX, 0);
        EXPECT_EQ(controllerState.trimY, 0);
        EXPECT_EQ(controllerState.trimArmed, armedBefore) << "a cycle leaves trimArmed alone";
    }
    if (e.acquires >= 0) {
        EXPECT_EQ(fakedi::Calls(Method::Acquire).size(), static_cast<size_t>(e.acquires));
    }
    if (e.reads >= 0) {
        EXPECT_EQ(fakedi::Calls(Method::GetDeviceState).size(), static_cast<size_t>(e.reads));
    }
    if (e.springUpdates >= 0) {
        EXPECT_EQ(fakedi::Calls(Method::SetParameters, Target::EffectOn(0, GUID_Spring)).size(),
                  static_cast<size_t>(e.springUpdates));
    }
    if (e.box == nullptr) {
        EXPECT_TRUE(answerer.Boxes().empty());
    } else {
        ASSERT_EQ(answerer.Boxes().size(), 1u);
        EXPECT_EQ(answerer.Boxes()[0].caption, L"Quelna");
        EXPECT_TRUE(answerer.Boxes()[0].Shows(e.box));
    }
}

TEST(Faults, EveryCallFailingInEveryPhase) {
    // The ticks without a fault make 7 reads (the slack spring keeps the progressive trimmer
    // from reading) and 5 spring updates, and end at (10000, -9875) with the button held.
    const Case cases[] = {
        {"nothing fails", Phase::Init, {}, {.acquires = 2}},
        {"root object refused",
         Phase::Init,
         {{Method::DirectInput8Create, Target::Root()}},
         {.effects = "", .rows = 0, .root = false}},
        {"root object missing",
         Phase::Init,
         {NoObject(Method::DirectInput8Create, Target::Root())},
         {.effects = "", .rows = 0, .root = false}},
        {"enumeration refused",
         Phase::Init,
         {{Method::EnumDevices, Target::Root()}},
         {.effects = "", .rows = 0}},
        {"stick refused",
         Phase::Init,
         {{Method::CreateDevice, Stick}},
         {.effects = "", .rows = 1, .box = NoForceFeedbackText}},
        {"stick missing",
         Phase::Init,
         {NoObject(Method::CreateDevice, Stick)},
         {.effects = "", .rows = 1, .box = NoForceFeedbackText}},
        {"pedals refused", Phase::Init, {{Method::CreateDevice, Pedals}}, {.rows = 1}},
        {"every controller refused",
         Phase::Init,
         {{Method::CreateDevice, Target::Root(), E_FAIL, Forever}},
         {.effects = "", .rows = 0, .box = NoJoystickText}},
        {"data format refused", Phase::Init, {{Method::SetDataFormat, Stick}}, {}},
        {"cooperative level refused", Phase::Init, {{Method::SetCooperativeLevel, Stick}}, {}},
        {"auto-centring refused", Phase::Init, {{Method::SetProperty, Stick}}, {.effects = ""}},
        {"no centring of its own",
         Phase::Init,
         {{Method::SetProperty, Stick, DIERR_UNSUPPORTED}},
         {}},
        {"axes not listed", Phase::Init, {{Method::EnumObjects, Stick}}, {.effects = ""}},
        {"damper refused",
         Phase::Init,
         {{Method::CreateEffect, Target::EffectOn(0, GUID_Damper)}},
         {.effects = "fs"}},
        {"friction refused",
         Phase::Init,
         {{Method::CreateEffect, Target::EffectOn(0, GUID_Friction)}},
         {.effects = "ds"}},
        {"spring refused",
         Phase::Init,
         {{Method::CreateEffect, Target::EffectOn(0, GUID_Spring)}},
         {.effects = "df"}},
        {"damper missing",
         Phase::Init,
         {NoObject(Method::CreateEffect, Target::EffectOn(0, GUID_Damper))},
         {.effects = "fs"}},
        {"friction missing",
         Phase::Init,
         {NoObject(Method::CreateEffect, Target::EffectOn(0, GUID_Friction))},
         {.effects = "ds"}},
        {"spring missing",
         Phase::Init,
         {NoObject(Method::CreateEffect, Target::EffectOn(0, GUID_Spring))},
         {.effects = "df"}},
        {"every start refused", Phase::Init, OnEveryEffect(Method::Start, E_FAIL), {}},
        {"acquisition refused",
         Phase::Init,
         {{Method::Acquire, Stick, E_FAIL, Forever}},
         {.acquires = 2}},
        {"input lost while acquiring",
         Phase::Init,
         {{Method::Acquire, Stick, DIERR_INPUTLOST, Forever}},
         {.acquires = 2}},

        {"nothing fails", Phase::Ticks, {}, {.acquires = 0, .reads = 7, .springUpdates = 5}},
        {"poll refused, acquired again",
         Phase::Ticks,
         {{Method::Poll, Stick, E_FAIL, Forever}},
         {.acquires = 7, .reads = 7, .springUpdates = 5}},
        {"poll and acquisition refused",
         Phase::Ticks,
         {{Method::Poll, Stick, E_FAIL, Forever}, {Method::Acquire, Stick, E_FAIL, Forever}},
         {.acquires = 7, .reads = 7, .springUpdates = 5}},
        {"input lost four times, then back",
         Phase::Ticks,
         {{Method::Poll, Stick, DIERR_INPUTLOST, Forever},
          {Method::Acquire, Stick, DIERR_INPUTLOST, 4}},
         {.acquires = 7 + 4, .reads = 7, .springUpdates = 5}},
        {"input lost five times: one poll given up",
         Phase::Ticks,
         {{Method::Poll, Stick, DIERR_INPUTLOST, Forever},
          {Method::Acquire, Stick, DIERR_INPUTLOST, MaxAcquireTries}},
         {.acquires = MaxAcquireTries + 6, .reads = 6, .springUpdates = 5}},
        {"input lost without end",
         Phase::Ticks,
         {{Method::Poll, Stick, DIERR_INPUTLOST, Forever},
          {Method::Acquire, Stick, DIERR_INPUTLOST, Forever}},
         NothingRead(8 * MaxAcquireTries)},
        // Held by another program, the stick is asked for again only by the loss check.
        {"another application has the stick",
         Phase::Ticks,
         {{Method::Poll, Stick, E_FAIL, Forever},
          {Method::Acquire, Stick, DIERR_OTHERAPPHASPRIO, Forever}},
         NothingRead(1)},
        {"taken by another application while the button is held",
         Phase::Ticks,
         {{Method::Poll, Stick, E_FAIL, Forever, 3},
          {Method::Acquire, Stick, DIERR_OTHERAPPHASPRIO, Forever}},
         {.trimX = 0, .trimY = -125, .acquires = 1, .reads = 3, .springUpdates = 2}},
        {"not initialized",
         Phase::Ticks,
         {{Method::Poll, Stick, E_FAIL, Forever},
          {Method::Acquire, Stick, DIERR_NOTINITIALIZED, Forever}},
         NothingRead(8)},
        {"acquisition given an invalid parameter",
         Phase::Ticks,
         {{Method::Poll, Stick, E_FAIL, Forever},
          {Method::Acquire, Stick, DIERR_INVALIDPARAM, Forever}},
         NothingRead(8)},
        {"every read refused",
         Phase::Ticks,
         {{Method::GetDeviceState, Stick, E_FAIL, Forever}},
         NothingRead(0, 8)},
        {"read for the re-centring refused",
         Phase::Ticks,
         {{Method::GetDeviceState, Stick, E_FAIL, 1, 4}},
         {.trimX = 0, .trimY = -125, .acquires = 0, .reads = 6, .springUpdates = 2}},
        {"spring updates refused",
         Phase::Ticks,
         {{Method::SetParameters, Target::EffectOn(0, GUID_Spring), E_FAIL, Forever}},
         {.acquires = 0, .reads = 7, .springUpdates = 5}},

        {"nothing fails", Phase::Reinit, {}, {}},
        {"unacquisition refused",
         Phase::Reinit,
         {{Method::Unacquire, Stick, E_FAIL, Forever},
          {Method::Unacquire, Pedals, E_FAIL, Forever}},
         {}},
        {"root object missing",
         Phase::Reinit,
         {NoObject(Method::DirectInput8Create, Target::Root())},
         {.effects = "", .rows = 0, .root = false}},
        {"enumeration refused",
         Phase::Reinit,
         {{Method::EnumDevices, Target::Root()}},
         {.effects = "", .rows = 0}},
        {"stick missing",
         Phase::Reinit,
         {NoObject(Method::CreateDevice, Stick)},
         {.effects = "", .rows = 1, .box = NoForceFeedbackText}},
        // The release's centring on passes; the set-up's centring off fails.
        {"auto-centring refused",
         Phase::Reinit,
         {{Method::SetProperty, Stick, E_FAIL, 1, 1}},
         {.effects = ""}},
        {"spring refused",
         Phase::Reinit,
         {{Method::CreateEffect, Target::EffectOn(0, GUID_Spring)}},
         {.effects = "df"}},

        {"nothing fails", Phase::Quit, {}, {}},
        {"every stop refused", Phase::Quit, OnEveryEffect(Method::Stop, E_FAIL), {}},
        {"unacquisition refused",
         Phase::Quit,
         {{Method::Unacquire, Stick, E_FAIL, Forever},
          {Method::Unacquire, Pedals, E_FAIL, Forever}},
         {}},
        {"stick unplugged at the quit",
         Phase::Quit,
         {{Method::Unacquire, Stick, DIERR_INPUTLOST, Forever}},
         {}},
    };
    const Phase stages[] = {Phase::Init, Phase::Ticks, Phase::Reinit, Phase::Quit};
    const testing::TestResult* result =
        testing::UnitTest::GetInstance()->current_test_info()->result();

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(PhaseName(c.phase)) + ": " + c.name);
        const int partsBefore = result->total_part_count();
        ResetProgramState();
        ScratchDirectory directory{L"fault"};
        ASSERT_TRUE(CreateTestMainWindow());
        fakedi::AddDevice(L"Force Stick", true, {true, true});
        fakedi::AddDevice(L"Pedals", false, {false});
        controllerState.live.trimmerMode = Both;
        ModalAnswerer answerer;

        // The phases before the one under test run without a fault; the case ends after it.
        for (Phase stage : stages) {
            const bool underTest = stage == c.phase;
            const bool armedBefore = controllerState.trimArmed;
            if (underTest) {
                fakedi::ClearLog();
                Inject(c.faults);
            }
            RunPhase(stage);
            if (underTest) {
                CheckPhase(c, armedBefore, answerer);
                break;
            }
        }

        // A last release, also after the quit, where it finds nothing left to release.
        EXPECT_TRUE(FreeDirectInput());
        ExpectAllDown();
        EXPECT_TRUE(StoredSettingsAre(MakeSettingsRecord()));
        std::string why;
        EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
        EXPECT_EQ(fakedi::Defects(), std::vector<std::string>{});
        EXPECT_EQ(fakedi::DroppedCalls(), 0u);
        if (result->total_part_count() > partsBefore) {
            ADD_FAILURE() << "calls from the phase on:\n" << fakedi::DescribeLog();
        }
        DestroyTestMainWindow();
    }
}

} // namespace
