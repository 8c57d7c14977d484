// Bringing DirectInput up and taking it down: the calls in order, each early exit and what it
// leaves, the two message boxes, and the release of every object.
#include "box_texts.h"
#include "call_table.h"
#include "fake_dinput.h"
#include "import_seam.h"
#include "modal_answerer.h"
#include "program_fixture.h"

#include "controller/idle_tick.h"
#include "controller/init_cycle.h"
#include "input/condition_effects.h"
#include "input/game_controllers.h"
#include "settings/settings_file.h"
#include "state/controller_state.h"
#include "state/notice_state.h"
#include "state/view_requests.h"
#include "ui/main_window.h"
#include "ui/resources/resource.h"
#include "ui/view_step.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

// The program's message boxes, seen through the test executable's imports.
extern "C" decltype(&MessageBoxW) __imp_MessageBoxW;

namespace {

using fakedi::Method;
using fakedi::Target;

// Stored settings that differ from the start values in every field.
void StoreSettings() {
    // The record the program shows starts at offset 4 and takes the other 24 bytes: five 32-bit
    // values (1, 5, 70, 20, 10), then the single bytes 1 and 3 and two zero bytes.
    // TheFirstRunShowsTheStoredSettingsBeforeItsBox spells out the same values, so a change here
    // has to be made there too.
    const unsigned char bytes[28] = {0x09, 0xB5, 0xA4, 0x08, 1, 0, 0,  0, 5, 0, 0, 0, 70, 0,
                                     0,    0,    20,   0,    0, 0, 10, 0, 0, 0, 1, 3, 0,  0};
    // CREATE_ALWAYS replaces whatever an earlier case left in the file. The share mode is 0, so
    // the handle must be closed before the program can open the file. The name is relative and
    // follows the current directory.
    HANDLE file = CreateFileW(L"opt.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes, sizeof bytes, &written, nullptr);
    CloseHandle(file);
}

// The stored spring of 70 percent becomes a live strength of 7000, a hundred per percent. Since
// the start value differs, 7000 can only have come from the file.
bool StoredSettingsWereRead() {
    return controllerState.live.springStrength == 7000;
}

// The release of what AttachTwoControllers brings up, in order, with the reference counting.
std::vector<ExpectedCall> ReleaseOfTwoControllers() {
    // Device numbers follow the order of the AddDevice calls. Both devices stop being acquired
    // before anything is released, the effects go before the device they belong to, and the
    // property is set on device 1 while that device still exists. The root object goes last.
    return {
        {Method::Unacquire, Target::Device(0)}, {Method::Unacquire, Target::Device(1)},
        {Method::Release, SpringOn(1)},         {Method::Release, DamperOn(1)},
        {Method::Release, FrictionOn(1)},       {Method::SetProperty, Target::Device(1)},
        {Method::Release, Target::Device(0)},   {Method::Release, Target::Device(1)},
        {Method::Release, Target::Root()},
    };
}

// Gives each test a reset program state and a main window. Tests that loop over cases repeat parts
// of this themselves, because one case would otherwise see what the case before it left.
class InitCycle : public testing::Test {
protected:
    // A failed assertion here makes the test framework skip the test body but still run TearDown.
    void SetUp() override {
        ResetProgramState();
        ASSERT_TRUE(CreateTestMainWindow());
    }
    // Some loop tests destroy their window at the end of each case, so this also runs when no
    // window is left.
    void TearDown() override {
        DestroyTestMainWindow();
    }
    // A stick without force feedback, then the force-feedback stick with two actuated axes.
    void AttachTwoControllers() {
        // The order matters: the throttle becomes device 0 and the force-feedback stick device 1.
        // The expectations use these numbers, so the tests also prove that the program looks past
        // the first device for its forces.
        fakedi::AddDevice(L"Throttle", false, {false, false, false});
        fakedi::AddDevice(L"Force Stick", true, {true, true, false});
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so it outlasts the
    // window and every release that writes opt.dat.
    ScratchDirectory directory{L"init-cycle"};
};

// Covers the whole successful path: the call log first, then the arguments the log comparison
// leaves out, then the state the cycle leaves in the context, the trimmers and the window.
TEST_F(InitCycle, FirstRunMakesTheCallsInOrder) {
    AttachTwoControllers();
    StoreSettings();
    InitForceFeedback(true);
    ShowWhatChanged();

    // The effects are created as damper, friction, spring, and each is started at once. After both
    // devices are acquired and the pause of 100, all three are started again, now with the spring
    // first. DirectInput plays effects only on a device held exclusively, hence the two different
    // cooperative levels.
    EXPECT_TRUE(
        CallsAre(LoggedCalls(), {
                                    {Method::DirectInput8Create, NoObject, 0x0800},
                                    {Method::EnumDevices, Target::Root(), DIEDFL_ATTACHEDONLY},
                                    {Method::CreateDevice, Target::Root()},
                                    {Method::CreateDevice, Target::Root()},
                                    {Method::SetDataFormat, Target::Device(0)},
                                    {Method::SetCooperativeLevel, Target::Device(0), 0xA},
                                    {Method::SetDataFormat, Target::Device(1)},
                                    {Method::SetCooperativeLevel, Target::Device(1), 9},
                                    {Method::SetProperty, Target::Device(1)},
                                    {Method::EnumObjects, Target::Device(1), DIDFT_AXIS},
                                    {Method::CreateEffect, Target::Device(1)},
                                    {Method::Start, DamperOn(1), 1},
                                    {Method::CreateEffect, Target::Device(1)},
                                    {Method::Start, FrictionOn(1), 1},
                                    {Method::CreateEffect, Target::Device(1)},
                                    {Method::Start, SpringOn(1), 1},
                                    {Method::Acquire, Target::Device(0)},
                                    {Method::Acquire, Target::Device(1)},
                                    {Method::Pause, NoObject, 100},
                                    {Method::Start, SpringOn(1), 1},
                                    {Method::Start, DamperOn(1), 1},
                                    {Method::Start, FrictionOn(1), 1},
                                }));

    // The log above compares one value per call at most. The checks from here on look at the
    // remaining arguments of the same calls.
    const std::vector<fakedi::Call> create = fakedi::Calls(Method::DirectInput8Create);
    ASSERT_EQ(create.size(), 1u);
    EXPECT_EQ(create[0].hinst, reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr)));
    EXPECT_TRUE(IsEqualGUID(create[0].guid, IID_IDirectInput8W));
    EXPECT_EQ(create[0].outer, 0u);
    const std::vector<fakedi::Call> listed = fakedi::Calls(Method::EnumDevices);
    EXPECT_EQ(listed[0].devClass, static_cast<DWORD>(DI8DEVCLASS_GAMECTRL));
    EXPECT_EQ(listed[0].context, 0u);
    // The format is compared by address, so both devices must be given the library's own joystick
    // layout and not a copy of it.
    for (const fakedi::Call& call : fakedi::Calls(Method::SetDataFormat)) {
        EXPECT_EQ(call.dataFormat, reinterpret_cast<uintptr_t>(&c_dfDIJoystick2));
    }
    for (const fakedi::Call& call : fakedi::Calls(Method::SetCooperativeLevel)) {
        EXPECT_EQ(call.hwnd, reinterpret_cast<uintptr_t>(viewState.mainWindow));
    }
    // DirectInput's predefined properties are small integers cast to GUID pointers. That is why
    // the number itself is compared and no GUID is read through it.
    const fakedi::Call property = fakedi::Calls(Method::SetProperty)[0];
    EXPECT_EQ(property.property, 9u) << "DIPROP_AUTOCENTER";
    ASSERT_TRUE(property.hasPropDword);
    // A DIPROPDWORD is a 16-byte header of four DWORDs followed by one DWORD of data, 20 bytes in
    // all. With DIPH_DEVICE the property concerns the whole device, and DirectInput then requires
    // the object field to be 0.
    EXPECT_EQ(property.propHeader.dwSize, 20u);
    EXPECT_EQ(property.propHeader.dwHeaderSize, 16u);
    EXPECT_EQ(property.propHeader.dwObj, 0u);
    EXPECT_EQ(property.propHeader.dwHow, static_cast<DWORD>(DIPH_DEVICE));
    EXPECT_EQ(property.propDword, static_cast<DWORD>(DIPROPAUTOCENTER_OFF));

    // The effects take their strengths from the live settings at creation. If the file were read
    // later, they would start with the old strengths.
    EXPECT_TRUE(StoredSettingsWereRead()) << "the settings are read before the effects exist";
    // The force-feedback device is the same pointer as the table's second row.
    // ReleaseOfTwoControllers accordingly expects one Release for device 1, not two.
    EXPECT_EQ(inputContext.ffDevice, inputContext.DeviceTable[1].device);
    EXPECT_EQ(inputContext.ffAxisCount, 2u);
    // Mode 3 (Both), read from the file, switches both trimmers on.
    EXPECT_EQ(controllerState.instantTrimmerOn, 1);
    EXPECT_EQ(controllerState.progressiveTrimmerOn, 1);
    // The throttle is listed as well, although it has no force feedback.
    EXPECT_EQ(SendMessageW(viewState.deviceList, CB_GETCOUNT, 0, 0), 2);
}

// Checks every field of the three effect records as they were at the CreateEffect call, including
// those that stay zero.
TEST_F(InitCycle, EffectsAreCreatedWithTheWholeRecord) {
    AttachTwoControllers();
    StoreSettings();
    InitForceFeedback(true);
    ShowWhatChanged();

    struct Creation {
        const GUID* kind;
        LONG strength;
    };
    // Damper 20 %, friction 10 %, spring 70 % from the stored settings, all centred.
    const Creation expected[] = {
        {&GUID_Damper, 2000}, {&GUID_Friction, 1000}, {&GUID_Spring, 7000}};
    // The array follows the order of creation, and the loop pairs the two by index. The size
    // assertion must come first, or a missing effect would make the loop compare the wrong kinds.
    const std::vector<fakedi::Call> created = fakedi::Calls(Method::CreateEffect);
    ASSERT_EQ(created.size(), std::size(expected));
    for (size_t i = 0; i < created.size(); ++i) {
        SCOPED_TRACE(fakedi::Describe(created[i]));
        const fakedi::EffectCopy& e = created[i].effect;
        EXPECT_TRUE(IsEqualGUID(created[i].guid, *expected[i].kind));
        EXPECT_EQ(created[i].outer, 0u);
        ASSERT_TRUE(e.present);
        // This is the size of DIEFFECT with 8-byte pointers: eight DWORDs make 32, three pointers
        // bring it to 56, a padded DWORD to 64, the parameter pointer to 72 and the padded start
        // delay to 80. A 32-bit build would give another number.
        EXPECT_EQ(e.dwSize, 80u);
        EXPECT_EQ(e.dwFlags, 0x12u);
        EXPECT_EQ(e.dwDuration, INFINITE);
        EXPECT_EQ(e.dwSamplePeriod, 0u);
        EXPECT_EQ(e.dwGain, 10000u);
        EXPECT_EQ(e.dwTriggerButton, DIEB_NOTRIGGER);
        EXPECT_EQ(e.dwTriggerRepeatInterval, 0u);
        EXPECT_EQ(e.cAxes, 2u);
        // The axes are named by their offsets in the joystick data format. This is one reason why
        // SetDataFormat has to come before the first CreateEffect.
        EXPECT_EQ(e.axes[0], static_cast<DWORD>(DIJOFS_X));
        EXPECT_EQ(e.axes[1], static_cast<DWORD>(DIJOFS_Y));
        EXPECT_EQ(e.direction[0], 0);
        EXPECT_EQ(e.direction[1], 0);
        EXPECT_EQ(e.lpEnvelope, 0u);
        // Two conditions, one per axis, of 24 bytes each.
        EXPECT_EQ(e.cbTypeSpecificParams, 48u);
        EXPECT_EQ(e.dwStartDelay, 0u);
        ASSERT_EQ(e.conditionCount, 2);
        // Both axes get the same condition. The strength serves as coefficient and as saturation
        // on both sides, so damper at 20 percent must show 2000 in all four fields.
        for (const DICONDITION& c : e.conditions) {
            EXPECT_EQ(c.lOffset, 0);
            EXPECT_EQ(c.lPositiveCoefficient, expected[i].strength);
            EXPECT_EQ(c.lNegativeCoefficient, expected[i].strength);
            EXPECT_EQ(c.dwPositiveSaturation, static_cast<DWORD>(expected[i].strength));
            EXPECT_EQ(c.dwNegativeSaturation, static_cast<DWORD>(expected[i].strength));
            EXPECT_EQ(c.lDeadBand, 0);
        }
    }
}

// Every block the effects are sent holds one condition per force-feedback axis, and the record
// names as many axes: a stick with one actuator refuses a block of two.
TEST_F(InitCycle, ConditionBlockHoldsOneConditionPerActuator) {
    // The last row shows the upper limit: a stick with three actuators still gets two axes,
    // because the effects work on X and Y alone.
    const struct {
        const char* name;
        std::initializer_list<bool> actuators;
        DWORD axes;
    } cases[] = {
        {"no actuator", {false, false}, 0},
        {"one actuator", {true, false}, 1},
        {"two actuators", {true, true}, 2},
        {"three actuators", {true, true, true}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The objects of the case before must be released while the fake still knows them, so this
        // comes before the reset. In the first case nothing is up yet.
        FreeDirectInput();
        fakedi::Reset();
        fakedi::AddDevice(L"Stick", true, c.actuators);
        // The case without an actuator opens a message box, and the test would wait in it if
        // nothing answered.
        const ModalAnswerer answerer;
        InitForceFeedback(true);
        ShowWhatChanged();
        // The trim is set after the initialization, since a new cycle starts centred. The two
        // calls that follow then send it to the device.
        controllerState.trimX = 300;
        controllerState.trimY = -200;
        ApplyConditionSettings();
        // ApplyConditionSettings sends one update for each of the three effects and this call one
        // more for the spring, which gives the four SetParameters calls expected below. Without
        // axes there are no effects and so no calls.
        SlackenSpring();

        EXPECT_EQ(inputContext.ffAxisCount, c.axes);
        // Creation, the settings' three updates and the slack spring.
        EXPECT_EQ(fakedi::Calls(Method::CreateEffect).size(), c.axes > 0 ? 3u : 0u);
        EXPECT_EQ(fakedi::Calls(Method::SetParameters).size(), c.axes > 0 ? 4u : 0u);
        // A stick that claims force feedback but has no actuated axis is reported in a box, like
        // one without force feedback.
        EXPECT_EQ(answerer.Boxes().size(), c.axes > 0 ? 0u : 1u);
        for (const fakedi::Call& call : fakedi::Calls()) {
            if (call.method != Method::CreateEffect && call.method != Method::SetParameters) {
                continue;
            }
            SCOPED_TRACE(fakedi::Describe(call));
            EXPECT_EQ(call.effect.cAxes, c.axes);
            // One axis needs 24 bytes and two need 48. The size, the number of axes and the number
            // of conditions have to change together.
            EXPECT_EQ(call.effect.cbTypeSpecificParams, c.axes * sizeof(DICONDITION));
            ASSERT_EQ(call.effect.conditionCount, static_cast<int32_t>(c.axes));
            EXPECT_EQ(call.effect.axes[0], static_cast<DWORD>(DIJOFS_X));
        }
        const std::vector<fakedi::Call> spring = fakedi::Calls(Method::SetParameters, SpringOn(0));
        // Of the spring's two updates the first comes from ApplyConditionSettings and carries the
        // trim of 300, the second from SlackenSpring. Only X is compared, as it is the one axis
        // present in both remaining kinds of case.
        if (c.axes > 0) {
            ASSERT_EQ(spring.size(), 2u);
            EXPECT_EQ(spring[0].effect.conditions[0].lOffset, 300) << "X keeps its trim";
        }
    }
    FreeDirectInput();
}

// What each early exit of the initialization leaves behind.
TEST_F(InitCycle, EarlyExitsLeaveWhatTheyMade) {
    // One way for InitDirectInput to end. The script prepares the devices and failures in the
    // fake, and the other fields say what must be found afterwards: the result, the box, the root
    // object, the device rows, whether the settings were read and the device set up, and the
    // effects that exist.
    struct Case {
        const char* name;
        void (*script)();
        HRESULT result;
        const wchar_t* message; // null: no box
        bool root;
        int rows;
        bool settingsRead;
        bool setUp;
        const char* effects; // d, f, s for damper, friction, spring
        uint8_t missing = 0; // MissingEffect bits
    };
    // The cases follow the order of the initialization, so each one gets at least as far as the
    // steps before its failure. Having no usable stick is not an error: those cases return S_OK
    // and show a box, while a failed call returns its code without one.
    const Case cases[] = {
        {"root object fails",
         [] {
             fakedi::AddDevice(L"Stick", true, {true, true});
             fakedi::Queue(Method::DirectInput8Create, Target::Root(), E_OUTOFMEMORY);
         },
         E_OUTOFMEMORY, nullptr, false, 0, false, false, ""},
        {"enumeration fails",
         [] {
             // The root object was already made and stays in the context. The release at the end
             // of the case has to take it down.
             fakedi::AddDevice(L"Stick", true, {true, true});
             fakedi::Queue(Method::EnumDevices, Target::Root(), DIERR_INVALIDPARAM);
         },
         DIERR_INVALIDPARAM, nullptr, true, 0, false, false, ""},
        {"no game controller", [] {}, S_OK, NoJoystickText, true, 0, false, false, ""},
        {"no force feedback",
         [] {
             // Both rows stay in the table for the device list, yet neither device is given a data
             // format, because setting up begins only when a force-feedback device is found.
             fakedi::AddDevice(L"Pedals", false, {false});
             fakedi::AddDevice(L"Throttle", false, {false, false});
         },
         S_OK, NoForceFeedbackText, true, 2, false, false, ""},
        {"auto-centring refused",
         [] {
             // The settings are read and the device is set up before auto-centring is switched
             // off, so both are expected here even though no effect gets made.
             fakedi::AddDevice(L"Stick", true, {true, true});
             fakedi::Queue(Method::SetProperty, Target::Device(0), DIERR_INPUTLOST);
         },
         DIERR_INPUTLOST, nullptr, true, 1, true, true, ""},
        {"no centring of its own",
         [] {
             // E_NOTIMPL is the failure let through: such a stick has no centring to switch off,
             // and the cycle goes on to all three effects. DIERR_INPUTLOST in the case before ends
             // it.
             fakedi::AddDevice(L"Stick", true, {true, true});
             fakedi::Queue(Method::SetProperty, Target::Device(0), E_NOTIMPL);
         },
         S_OK, nullptr, true, 1, true, true, "dfs"},
        {"no force-feedback axis",
         [] {
             // This shows the same text as a missing force-feedback device, but is found out
             // later: the row, the settings and the setup are already there.
             fakedi::AddDevice(L"Stick", true, {false, false});
         },
         S_OK, NoForceFeedbackText, true, 1, true, true, ""},
        {"axes not listed",
         [] {
             // A failed listing of the axes is returned as an error. It must not be taken for a
             // stick with no axes, which would give S_OK and a box.
             fakedi::AddDevice(L"Stick", true, {true, true});
             fakedi::Queue(Method::EnumObjects, Target::Device(0), DIERR_NOTINITIALIZED);
         },
         DIERR_NOTINITIALIZED, nullptr, true, 1, true, true, ""},
        {"damper refused",
         [] {
             // Damper and friction are optional. If one is refused, the others are still made, the
             // result stays S_OK and the missing one is marked by its bit.
             fakedi::AddDevice(L"Stick", true, {true, true});
             fakedi::Queue(Method::CreateEffect, Target::EffectOn(0, GUID_Damper),
                           DIERR_OUTOFMEMORY);
         },
         S_OK, nullptr, true, 1, true, true, "fs", MissingDamper},
        {"friction refused",
         [] {
             fakedi::AddDevice(L"Stick", true, {true, true});
             fakedi::Queue(Method::CreateEffect, Target::EffectOn(0, GUID_Friction),
                           DIERR_OUTOFMEMORY);
         },
         S_OK, nullptr, true, 1, true, true, "ds", MissingFriction},
        {"damper and friction refused",
         [] {
             fakedi::AddDevice(L"Stick", true, {true, true});
             fakedi::Queue(Method::CreateEffect, Target::EffectOn(0, GUID_Damper),
                           DIERR_DEVICENOTREG);
             fakedi::Queue(Method::CreateEffect, Target::EffectOn(0, GUID_Friction),
                           DIERR_DEVICENOTREG);
         },
         S_OK, nullptr, true, 1, true, true, "s", MissingDamper | MissingFriction},
        {"friction made without a handle",
         [] {
             // The creation reports success but hands over no object. The effect must count as
             // missing all the same, or later calls would go through a null pointer.
             fakedi::AddDevice(L"Stick", true, {true, true});
             fakedi::QueueNoObject(Method::CreateEffect, Target::EffectOn(0, GUID_Friction));
         },
         S_OK, nullptr, true, 1, true, true, "ds", MissingFriction},
        {"all three refused",
         [] {
             // The target is the device, not one kind of effect, so the three queued failures meet
             // damper, friction and spring in turn. The spring alone turns this into a failure:
             // with only the first two refused the result is S_OK.
             fakedi::AddDevice(L"Stick", true, {true, true});
             fakedi::Queue(Method::CreateEffect, Target::Device(0), DIERR_DEVICENOTREG, 3);
         },
         DIERR_DEVICENOTREG, nullptr, true, 1, true, true, "", MissingDamper | MissingFriction},
        {"spring refused",
         [] {
             // The spring is the one effect the initialization cannot do without, and it is made
             // last. Damper and friction therefore already exist when it fails, and they stay
             // until the release. A missing spring has no bit; the result tells it.
             fakedi::AddDevice(L"Stick", true, {true, true});
             fakedi::Queue(Method::CreateEffect, Target::EffectOn(0, GUID_Spring),
                           DIERR_OUTOFMEMORY);
         },
         DIERR_OUTOFMEMORY, nullptr, true, 1, true, true, "df"},
        {"spring made without a handle",
         [] {
             // Success without an object offers no error code to pass on, so the result must be
             // E_FAIL and not S_OK.
             fakedi::AddDevice(L"Stick", true, {true, true});
             fakedi::QueueNoObject(Method::CreateEffect, Target::EffectOn(0, GUID_Spring));
         },
         E_FAIL, nullptr, true, 1, true, true, "df"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        ASSERT_TRUE(CreateTestMainWindow());
        // Written anew for each case, because the FreeDirectInput at the end of the case before
        // has written opt.dat too.
        StoreSettings();
        c.script();

        ModalAnswerer answerer;
        // Calls the inner step directly to see its result. Acquiring and starting, which belong to
        // the full cycle, are done by hand further down.
        EXPECT_EQ(InitDirectInput(), c.result) << fakedi::DescribeLog();

        if (c.message == nullptr) {
            EXPECT_TRUE(answerer.Boxes().empty());
        } else {
            ASSERT_EQ(answerer.Boxes().size(), 1u);
            EXPECT_EQ(answerer.Boxes()[0].caption, L"Quelna");
            EXPECT_TRUE(answerer.Boxes()[0].Shows(c.message));
            EXPECT_EQ(answerer.Boxes()[0].icon, LoadIconW(nullptr, IDI_INFORMATION))
                << "waiting for a stick is no error";
        }
        EXPECT_EQ(inputContext.directInput != nullptr, c.root);
        EXPECT_EQ(inputContext.deviceCount, c.rows);
        EXPECT_EQ(StoredSettingsWereRead(), c.settingsRead);
        // Each case that gets this far has a single device, so one call means it was set up.
        EXPECT_EQ(fakedi::Calls(Method::SetDataFormat).size(), c.setUp ? 1u : 0u);
        // The handles that are not null spell the letters in the fixed order d, f, s, which the
        // table has to follow.
        const std::string effects = std::string(inputContext.damperEffect ? "d" : "") +
                                    (inputContext.frictionEffect ? "f" : "") +
                                    (inputContext.springEffect ? "s" : "");
        EXPECT_EQ(effects, c.effects);
        EXPECT_EQ(inputContext.missingEffects, c.missing);

        // The rest of the cycle copes with whatever was made, and the release takes it all.
        AcquireAllDevices();
        // Runs even when some or all effects are null, and when there is no device at all. The
        // release after it must still let go of each object exactly once.
        StartEffects();
        FreeDirectInput();
        std::string why;
        EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
        DestroyTestMainWindow();
    }
}

TEST_F(InitCycle, ReleaseTakesEverythingDownAndWritesTheSettings) {
    AttachTwoControllers();
    InitForceFeedback(true);
    ShowWhatChanged();
    controllerState.trimX = 1200;
    controllerState.trimY = -300;
    // Marks the end of the initialization in the log, so that the comparison below sees the calls
    // of the release alone.
    const size_t first = fakedi::CallCount();

    EXPECT_TRUE(FreeDirectInput());

    EXPECT_TRUE(CallsAre(LoggedCalls(first, true), ReleaseOfTwoControllers()));
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
    EXPECT_EQ(inputContext.directInput, nullptr);
    EXPECT_EQ(inputContext.ffDevice, nullptr);
    EXPECT_EQ(inputContext.deviceCount, 0);
    EXPECT_EQ(inputContext.springEffect, nullptr);
    // The trim is dropped with the forces, so the next spring starts from the centre.
    EXPECT_EQ(controllerState.trimX, 0);
    EXPECT_EQ(controllerState.trimY, 0);
    // This test stores no settings beforehand, so the file can only come from the release.
    EXPECT_NE(GetFileAttributesW(L"opt.dat"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(InitCycle, ReleaseWithNothingUpStillWritesTheSettings) {
    controllerState.trimX = 50;
    EXPECT_TRUE(FreeDirectInput());
    // With nothing up, no DirectInput call may be made. Clearing the trim and writing the file do
    // not depend on there being a root object.
    EXPECT_EQ(fakedi::CallCount(), 0u);
    EXPECT_EQ(controllerState.trimX, 0);
    EXPECT_NE(GetFileAttributesW(L"opt.dat"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(InitCycle, ReinitializationReleasesPausesAndReadsBackTheSameSettings) {
    AttachTwoControllers();
    InitForceFeedback(true);
    ShowWhatChanged();
    // 3300 is a whole 33 percent, so it comes back unchanged from a file that holds percentages.
    controllerState.live.springStrength = 3300;
    controllerState.trimX = 2500;
    // The trim button is held: the spring is slack and waits for the release.
    controllerState.trimArmed = false;
    // This has to be a copy: the new initialization reads the live settings again from the file
    // and overwrites them.
    const LiveSettings before = controllerState.live;
    const size_t first = fakedi::CallCount();

    // With false the cycle takes down what is up before it starts. The release writes the changed
    // settings and the new initialization reads them back.
    InitForceFeedback(false);
    ShowWhatChanged();

    // The release comes first, then the pause, then the new initialization.
    std::vector<fakedi::Call> calls = LoggedCalls(first, true);
    std::vector<ExpectedCall> expected = ReleaseOfTwoControllers();
    // Resizing would fill a log that is too short with empty calls, so its length is asserted
    // first. The nine calls of the release, the pause and the creation of the root object are
    // compared; the rest of the cycle is covered by FirstRunMakesTheCallsInOrder.
    ASSERT_GT(calls.size(), expected.size() + 2);
    calls.resize(expected.size() + 2);
    expected.push_back({Method::Pause, NoObject, 100});
    expected.push_back({Method::DirectInput8Create, NoObject});
    EXPECT_TRUE(CallsAre(calls, expected));

    const LiveSettings& after = controllerState.live;
    EXPECT_EQ(after.springStrength, before.springStrength);
    EXPECT_EQ(after.damperStrength, before.damperStrength);
    EXPECT_EQ(after.frictionStrength, before.frictionStrength);
    EXPECT_EQ(after.trimmerMode, before.trimmerMode);
    // The trim is cleared while trimArmed keeps its value: the button is still physically held,
    // and its release has yet to come.
    EXPECT_EQ(controllerState.trimX, 0);
    EXPECT_FALSE(controllerState.trimArmed) << "a held trim button stays held";
    const std::vector<fakedi::Call> created = fakedi::Calls(Method::CreateEffect);
    // Three effects from each of the two cycles. Damper and friction of the second are at 3 and 4,
    // so index 5 is its spring.
    ASSERT_EQ(created.size(), 6u);
    const fakedi::EffectCopy& spring = created[5].effect;
    EXPECT_EQ(spring.conditions[0].lOffset, 0) << "the new spring starts centred";
    EXPECT_EQ(spring.conditions[0].lPositiveCoefficient, 3300) << "at full strength";
    FreeDirectInput();
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
}

// Without a usable stick the initialization reads no settings, yet from before its box on the
// window shows the stored ones, or the defaults: the strengths, Swap Axis, the button, the
// trimmer's mark, with the trimmers set by it; the device list stays empty. A change made then
// is stored with everything else as it was, the row of the trim controller included.
TEST_F(InitCycle, TheFirstRunShowsTheStoredSettingsBeforeItsBox) {
    const struct {
        const char* name;
        bool stored;
        SettingsRecord shown;
        UINT marked;
        int32_t instant;
        int32_t progressive;
        LRESULT swapped;
    } cases[] = {
        {"stored", true, {1, 5, 70, 20, 10, 1, 3, {0, 0}}, IDM_BOTH, 1, 1, BST_CHECKED},
        {"no file", false, {0, 0, 45, 80, 0, 0, 1, {0, 0}}, IDM_INSTANTANEOUS, 1, 0, BST_UNCHECKED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        ASSERT_TRUE(CreateTestMainWindow());
        // A directory of its own for each case, so that the one without a file does not find the
        // file written by the case before.
        ScratchDirectory here{L"shown"};
        if (c.stored) {
            StoreSettings();
        }
        ModalAnswerer answerer;
        // The checks run while the box is open, because the window must show the settings before
        // the user answers. Nothing that happens after the box could make them pass.
        answerer.whileOpen = [&](HWND) {
            // The comparison goes byte by byte, so the two trailing zero bytes of the record count
            // as well.
            EXPECT_EQ(std::memcmp(&viewState.viewSettings, &c.shown, sizeof c.shown), 0)
                << "the record shown";
            for (UINT item : {IDM_NONE, IDM_INSTANTANEOUS, IDM_PROGRESSIVE, IDM_BOTH}) {
                EXPECT_EQ((GetMenuState(viewState.mainMenu, item, MF_BYCOMMAND) & MF_CHECKED) != 0,
                          item == c.marked)
                    << "item " << item;
            }
            EXPECT_EQ(controllerState.instantTrimmerOn, c.instant);
            EXPECT_EQ(controllerState.progressiveTrimmerOn, c.progressive);
            EXPECT_EQ(SendMessageW(viewState.swapCheckBox, BM_GETCHECK, 0, 0), c.swapped);
            EXPECT_EQ(SendMessageW(viewState.buttonList, CB_GETCURSEL, 0, 0), c.shown.buttonIndex);
            EXPECT_EQ(SendMessageW(viewState.springSlider, TBM_GETPOS, 0, 0),
                      c.shown.springPercent);
            EXPECT_EQ(SendMessageW(viewState.deviceList, CB_GETCOUNT, 0, 0), 0);
        };
        // As the program's start does before its first tick.
        ShowStoredSettings();
        ShowWhatChanged();
        InitForceFeedback(true);
        ShowWhatChanged();
        ASSERT_EQ(answerer.Boxes().size(), 1u);

        // Setting the position by message does not notify the parent window, so the scroll message
        // a real drag would send is sent by hand.
        SendMessageW(viewState.frictionSlider, TBM_SETPOS, TRUE, 60);
        SendMessageW(viewState.mainWindow, WM_HSCROLL, SB_THUMBPOSITION,
                     reinterpret_cast<LPARAM>(viewState.frictionSlider));
        FreeDirectInput();
        // The expected file is the shown record with one field changed. In the stored case the
        // first value stays 1 although no device is listed; an empty list must not reset it.
        SettingsRecord expected = c.shown;
        expected.frictionPercent = 60;
        // One byte more than the file should have, so that a file that is too long gives a count
        // other than 28.
        unsigned char file[29] = {};
        DWORD read = 0;
        HANDLE handle =
            CreateFileW(L"opt.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ReadFile(handle, file, sizeof file, &read, nullptr);
        CloseHandle(handle);
        ASSERT_EQ(read, 28u);
        EXPECT_EQ(std::memcmp(file + 4, &expected, sizeof expected), 0) << "only the change";
        DestroyTestMainWindow();
    }
}

TEST_F(InitCycle, TrimmerModeSetsTheEnables) {
    struct Case {
        uint8_t mode;
        int32_t instant, progressive;
    };
    // Modes above 3 keep what the trimmers had: here instantaneous on, progressive on.
    const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {4, 1, 1}, {255, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        fakedi::Reset();
        fakedi::AddDevice(L"Stick", true, {true, true});
        // Both start switched on. Modes 0 to 2 must then actively switch something off, and the
        // modes above 3 show that nothing is touched.
        controllerState.instantTrimmerOn = 1;
        controllerState.progressiveTrimmerOn = 1;
        // The mode takes the way through the file: the cycle started with false first writes the
        // live settings and then reads them back.
        controllerState.live.trimmerMode = c.mode;
        InitForceFeedback(false);
        ShowWhatChanged();
        EXPECT_EQ(controllerState.instantTrimmerOn, c.instant);
        EXPECT_EQ(controllerState.progressiveTrimmerOn, c.progressive);
    }
    FreeDirectInput();
}

// "&Init DirectInput" picked while the first initialization's message box is open: the nested
// cycle brings the newly plugged stick up, and the outer one carries on over it.
TEST_F(InitCycle, NestedInitializationWhileTheMessageBoxIsOpen) {
    ModalAnswerer answerer;
    answerer.whileOpen = [](HWND) {
        // The callback can run more than once for the same box. While only the root object exists
        // the count is 1; once the nested cycle has made more, the command must not be sent again.
        if (fakedi::ObjectCount() > 1) {
            return;
        }
        fakedi::AddDevice(L"Stick", true, {true, true});
        // Sending is synchronous, so the nested cycle has finished before the box closes and the
        // outer one goes on.
        SendMessageW(viewState.mainWindow, WM_COMMAND, 32700, 0);
    };
    InitForceFeedback(true);
    ShowWhatChanged();

    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_TRUE(answerer.Boxes()[0].Shows(NoJoystickText));
    EXPECT_NE(inputContext.springEffect, nullptr);
    EXPECT_EQ(inputContext.deviceCount, 1);
    // The outer cycle acquires and starts once more what the nested one made.
    EXPECT_EQ(fakedi::Calls(Method::Acquire).size(), 2u);
    // The spring is started three times: at its creation in the nested cycle, at the end of that
    // cycle, and once more by the outer cycle.
    EXPECT_EQ(fakedi::Calls(Method::Start, Target::EffectOn(0, GUID_Spring)).size(), 3u);
    FreeDirectInput();
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
}

// Nobody may be there to close the box that says no usable joystick was found: the controller
// check closes it, as OK would, once a usable stick is listed, and the idle tick after it
// brings the forces up.
TEST_F(InitCycle, AUsableStickClosesTheNoJoystickBox) {
    const struct {
        const char* name;
        bool gamepadAtStart; // the box says no force-feedback joystick
        bool plugged;        // what is plugged in while the box is open: the stick, or a pad
        bool closed;
    } cases[] = {
        {"no joystick, the stick plugged in", false, true, true},
        {"no joystick, a pad plugged in", false, false, false},
        {"no force feedback, the stick plugged in", true, true, true},
        {"no force feedback, another pad plugged in", true, false, false},
    };
    constexpr UINT_PTR ControllerCheckTimer = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        ASSERT_TRUE(CreateTestMainWindow());
        if (c.gamepadAtStart) {
            fakedi::AddDevice(L"Pad", false, {false, false});
        }
        bool closedByTheCheck = false;
        // The answer the box ignores, so that only the check or the "user" below closes it.
        ModalAnswerer answerer(0x7777);
        answerer.whileOpen = [&](HWND box) {
            // What is plugged in has two axes in both variants; the force-feedback flag alone
            // decides whether it is usable.
            fakedi::AddDevice(c.plugged ? L"Stick" : L"Another pad", c.plugged, {true, true});
            // Delivers the timer as the box's own message loop would, without waiting for it to
            // elapse.
            SendMessageW(viewState.mainWindow, WM_TIMER, ControllerCheckTimer, 0);
            MSG queued;
            // The check answers by posting OK to the box, so the message is looked up in the
            // queue. It is left there, because the box needs it to close.
            closedByTheCheck = PeekMessageW(&queued, box, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) &&
                               LOWORD(queued.wParam) == IDOK;
            if (!closedByTheCheck) {
                PostMessageW(box, WM_COMMAND, IDOK, 0); // the user, at last
            }
        };
        InitForceFeedback(true);
        ShowWhatChanged();
        controllerState.initPending = 0;

        ASSERT_EQ(answerer.Boxes().size(), 1u);
        EXPECT_EQ(closedByTheCheck, c.closed);
        EXPECT_EQ(fakedi::Calls(Method::EnumDevices).size(), 2u)
            << "the listing of the start, and the check's while the box was open";
        // Inside the box the check may list the devices and close the box, but the forces wait
        // until the first cycle has returned.
        EXPECT_EQ(inputContext.springEffect, nullptr) << "no cycle inside the box's loop";
        // The mark stays set for the pad cases too. It is what makes the next idle tick look at
        // the controllers again.
        EXPECT_EQ(controllerState.controllerCheckPending, 1);
        // With the stick the tick brings up the spring. With a pad it changes nothing, and it must
        // not open a second box either.
        IdleTick();
        ShowWhatChanged();
        EXPECT_EQ(inputContext.springEffect != nullptr, c.plugged);
        EXPECT_EQ(answerer.Boxes().size(), 1u) << "the silent cycle shows no box";
        FreeDirectInput();
        std::string why;
        EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
        DestroyTestMainWindow();
    }
}

// Other modal loops deliver the check's timer too, and make it wait.
TEST_F(InitCycle, NoBoxOpenTheTimerOnlyMarksTheCheck) {
    fakedi::AddDevice(L"Stick", true, {true, true});
    ASSERT_EQ(EnumerateGameControllers(), S_OK);
    // Drops the calls of the listing, so that the count of 0 below speaks for the timer message
    // alone.
    fakedi::ClearLog();
    SendMessageW(viewState.mainWindow, WM_TIMER, 1, 0);
    EXPECT_EQ(fakedi::CallCount(), 0u) << fakedi::DescribeLog();
    EXPECT_EQ(controllerState.controllerCheckPending, 1);
    ReleaseDevices();
}

// What one MessageBoxW call was given. The texts are copied into strings, since the caller's
// buffers need not outlast the call.
struct ShownBox {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT style;
};
// Kept outside the tests because the replacement for MessageBoxW is a plain function and cannot
// capture anything. Each case clears it before use.
std::vector<ShownBox> shownBoxes;

// Must match the signature and calling convention of MessageBoxW, since it is called through the
// import pointer. It answers OK at once, so no window opens.
int WINAPI RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
    shownBoxes.push_back({owner, text, caption, style});
    return IDOK;
}

// The system's text for the error, without the line break it ends with.
std::wstring ReasonOf(DWORD error) {
    // Stays empty if the system has no text for the code. Inserts are ignored because no arguments
    // are passed for them.
    wchar_t text[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, 256, nullptr);
    std::wstring reason = text;
    if (reason.ends_with(L"\r\n")) {
        reason.resize(reason.size() - 2);
    }
    return reason;
}

// One warning box, once, with the whole path and the reason, and no empty line at its end.
TEST_F(InitCycle, TheFailedSaveBoxSaysWhereAndWhy) {
    wchar_t path[MAX_PATH];
    ASSERT_NE(GetFullPathNameW(L"opt.dat", MAX_PATH, path, nullptr), 0u);
    const std::wstring where = L"Quelna could not save its settings to\n" + std::wstring(path);
    // In decimal this is 536870913, the number the box must show when the system has no text to
    // offer.
    constexpr DWORD UnknownError = 0x20000001; // an application's own code, without a text
    // The read-only case has a wording of its own. The other known codes use the system's text,
    // and the last one falls back to the bare number.
    const struct {
        const char* name;
        DWORD error;
        std::wstring text; // empty: no box
    } cases[] = {
        {"saved", ERROR_SUCCESS, L""},
        {"read-only", ERROR_FILE_READ_ONLY, where + L"\n\nThe file is read-only."},
        {"access denied", ERROR_ACCESS_DENIED, where + L"\n\n" + ReasonOf(ERROR_ACCESS_DENIED)},
        {"disk full", ERROR_DISK_FULL, where + L"\n\n" + ReasonOf(ERROR_DISK_FULL)},
        {"no text for the code", UnknownError, where + L"\n\nSystem error 536870913."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settingsFileState.saveError = c.error;
        shownBoxes.clear();
        {
            // The seam is in place only for this block, so the checks after it run with the real
            // import again.
            ImportSeam seam(__imp_MessageBoxW, RecordBox);
            ReportFailedSave();
            // The second call must stay silent: the expectation below is a single box.
            ReportFailedSave();
        }
        if (c.text.empty()) {
            EXPECT_TRUE(shownBoxes.empty());
            continue;
        }
        ASSERT_EQ(shownBoxes.size(), 1u) << "told once";
        const ShownBox& box = shownBoxes[0];
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(Narrow(box.caption), "Quelna");
        EXPECT_EQ(box.style, static_cast<UINT>(MB_ICONWARNING | MB_OK | MB_SETFOREGROUND))
            << "the box takes the focus, so that Enter answers it";
        EXPECT_EQ(Narrow(box.text), Narrow(c.text));
        EXPECT_FALSE(iswspace(box.text.back())) << "an empty line at the end";
    }
}

// A companion file kept aside is told once: in flight by a warning balloon, at the quit, with
// the window gone, by a warning box.
TEST_F(InitCycle, AFileKeptAsideIsToldOnceAsAWarning) {
    const std::wstring told = L"opt.ini could not be read. It was kept as opt.ini.unreadable.";
    const struct {
        const char* name;
        bool inFlight;
        bool box;
    } cases[] = {
        {"in flight", true, false},
        {"at the quit", false, true},
    };
    // Remembered because the quit case sets the handle to null to stand for a window that is gone.
    const HWND window = programWindow.handle;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for every case, since a file that has been told is not told a second time. The
        // message gives the bare file name although a full path is stored.
        wcscpy(settingsFileState.setAside, L"C:\\Sims\\opt.ini");
        noticeState = NoticeState{};
        programWindow.handle = c.inFlight ? window : nullptr;
        shownBoxes.clear();
        {
            ImportSeam seam(__imp_MessageBoxW, RecordBox);
            ReportSetAside(c.inFlight);
            ReportSetAside(c.inFlight);
        }
        // Put back before the checks: a failing assertion leaves the test at once, and TearDown
        // needs the window.
        programWindow.handle = window;
        // The notice state starts fresh in each case, so one balloon gives a serial of 1 even
        // though the report was asked for twice.
        EXPECT_EQ(noticeState.serial, c.box ? 0u : 1u) << "notices";
        if (!c.box) {
            EXPECT_EQ(Narrow(noticeState.balloon), Narrow(told));
            EXPECT_TRUE(noticeState.warning) << "the balloon has no warning icon";
            EXPECT_TRUE(shownBoxes.empty());
            continue;
        }
        ASSERT_EQ(shownBoxes.size(), 1u) << "told once";
        EXPECT_EQ(Narrow(shownBoxes[0].text), Narrow(told));
        EXPECT_EQ(shownBoxes[0].style,
                  static_cast<UINT>(MB_ICONWARNING | MB_OK | MB_SETFOREGROUND));
    }
}

} // namespace
