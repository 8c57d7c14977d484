// Checks that the DirectInput test double scripts, logs and counts references as documented.
#include "fake_dinput.h"
#include "program_effect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using fakedi::Method;
using fakedi::Target;

// Collects what one enumeration hands to its callback. The test passes its address as the context
// pointer, and the callbacks append a copy of each structure, so the entries can still be checked
// once the enumeration has returned.
struct Seen {
    std::vector<DIDEVICEINSTANCEW> devices;
    std::vector<DIDEVICEOBJECTINSTANCEW> objects;
    // The default lies far above the number of devices and axes the tests script, so an
    // enumeration runs to its end unless a row sets a lower limit.
    size_t stopAfter = 100;
};

BOOL CALLBACK OnDevice(const DIDEVICEINSTANCEW* instance, void* context) {
    auto* seen = static_cast<Seen*>(context);
    seen->devices.push_back(*instance);
    // The size is compared after the new entry is in. With stopAfter 2 the first call sees 1 < 2
    // and continues, the second sees 2 < 2 fail and stops, which leaves exactly two entries.
    return seen->devices.size() < seen->stopAfter ? DIENUM_CONTINUE : DIENUM_STOP;
}

BOOL CALLBACK OnObject(const DIDEVICEOBJECTINSTANCEW* object, void* context) {
    auto* seen = static_cast<Seen*>(context);
    seen->objects.push_back(*object);
    return seen->objects.size() < seen->stopAfter ? DIENUM_CONTINUE : DIENUM_STOP;
}

// Gives each test a reset world with two devices, a force-feedback stick and a plain pad. The
// tests that loop over scripted rows also call SetUp themselves to start a row afresh, so it must
// stay repeatable and must set again whatever a row may have changed in the world.
class FakeDirectInput : public testing::Test {
protected:
    void SetUp() override {
        fakedi::Reset();
        // Only Data1 is zero, so this is still a real driver GUID. Code that looked at Data1 alone
        // would take the stick for a device without force feedback.
        ffGuid = {0, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
        // The flags say for each axis whether it is a force-feedback actuator: the first two are,
        // the third is not. The object enumeration and its filter are checked against this.
        stick = fakedi::AddDevice(L"Stick", ffGuid, {true, true, false});
        // The false stands where the stick has its driver GUID. It keeps the pad out of a
        // DIEDFL_FORCEFEEDBACK listing and makes its CreateEffect return DIERR_UNSUPPORTED.
        pad = fakedi::AddDevice(L"Pad", false, {false, false});
    }

    // Makes the root through the exported function, as a program would. It returns a value, so it
    // can't use ASSERT: a failure is recorded, the test goes on, and the caller gets whatever
    // pointer was handed out.
    IDirectInput8W* CreateRoot() {
        void* out = nullptr;
        EXPECT_EQ(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION,
                                     IID_IDirectInput8W, &out, nullptr),
                  DI_OK);
        return static_cast<IDirectInput8W*>(out);
    }

    // Finds the device by the instance GUID in its script. A refusal is recorded as a test
    // failure, and a caller that loops must still check the pointer before using it.
    IDirectInputDevice8W* CreateDevice(IDirectInput8W* root, int k) {
        IDirectInputDevice8W* device = nullptr;
        EXPECT_EQ(root->CreateDevice(fakedi::Device(k).guidInstance, &device, nullptr), DI_OK);
        return device;
    }

    // A two-axis condition effect as the program makes them: two-entry arrays, two conditions.
    // One condition per axis unless `conditionCount` says otherwise.
    HRESULT CreateCondition(IDirectInputDevice8W* device, REFGUID type, IDirectInputEffect** out,
                            DWORD axisCount = 2, DWORD conditionCount = 0) {
        // The six values of the first condition all differ, so a field copied to the wrong place
        // shows up. The log test looks for the offset 10 and the dead band 60.
        DICONDITION conditions[2] = {{10, 2000, 3000, 4000, 5000, 60},
                                     {-10, 7000, 8000, 9000, 9500, 0}};
        // A conditionCount of 0 means one condition per axis. Two axes with a count of 1 give a
        // block of 1 * 24 = 24 bytes, a deliberate mismatch, while the default gives 48. The
        // effect is kept in the fixture so that a test can alter it and send it again.
        effect = ProgramEffect(
            DIEFF_CARTESIAN, axisCount, axes, direction,
            (conditionCount != 0 ? conditionCount : axisCount) * sizeof(DICONDITION), conditions);
        return device->CreateEffect(type, &effect, out, nullptr);
    }

    GUID ffGuid{};
    int stick = -1;
    int pad = -1;
    // Both entries are filled even when an effect uses one axis, because the double records two of
    // them whatever cAxes says.
    DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG direction[2] = {0, 0};
    DIEFFECT effect{};
};

TEST_F(FakeDirectInput, EnumerationShowsTheScriptedDevices) {
    // Exactly as many characters as the name field of DIDEVICEINSTANCEW holds, which leaves no
    // room for a terminator.
    std::wstring longName(MAX_PATH, L'n');
    // This device has a driver but no axes, so its place in the force-feedback listing depends on
    // the driver and not on an actuator axis.
    int third = fakedi::AddDevice(longName.c_str(), true, {});
    fakedi::State(stick).lX = 1234;
    fakedi::State(stick).rgbButtons[3] = 0x80;
    IDirectInput8W* root = CreateRoot();

    // The expected lists hold the indices that AddDevice returned, in listing order. The
    // force-feedback row skips the pad, and the row that stops after two never reaches the third
    // device.
    struct Row {
        DWORD flags;
        size_t stopAfter;
        std::vector<int> expected;
    } rows[] = {
        {DIEDFL_ATTACHEDONLY, 100, {stick, pad, third}},
        {DIEDFL_ATTACHEDONLY, 2, {stick, pad}}, // DIENUM_STOP after the second
        {DIEDFL_FORCEFEEDBACK, 100, {stick, third}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "flags " << row.flags << ", stop " << row.stopAfter);
        Seen seen;
        seen.stopAfter = row.stopAfter;
        ASSERT_EQ(root->EnumDevices(DI8DEVCLASS_GAMECTRL, OnDevice, &seen, row.flags), DI_OK);
        ASSERT_EQ(seen.devices.size(), row.expected.size());
        for (size_t i = 0; i < seen.devices.size(); ++i) {
            const DIDEVICEINSTANCEW& d = seen.devices[i];
            const fakedi::DeviceScript& script = fakedi::Device(row.expected[i]);
            EXPECT_EQ(d.dwSize, sizeof(DIDEVICEINSTANCEW));
            EXPECT_TRUE(IsEqualGUID(d.guidInstance, script.guidInstance));
            EXPECT_TRUE(IsEqualGUID(d.guidFFDriver, script.guidFFDriver));
            EXPECT_EQ(d.dwDevType, static_cast<DWORD>(DI8DEVTYPE_JOYSTICK));
            // The whole array is compared as bytes, since a string comparison would run past the
            // end of the name that has no terminator.
            EXPECT_EQ(0, memcmp(d.tszInstanceName, script.instanceName, sizeof(d.tszInstanceName)));
        }
    }
    Seen all;
    root->EnumDevices(DI8DEVCLASS_GAMECTRL, OnDevice, &all, 0);
    EXPECT_EQ(std::wstring(all.devices[0].tszInstanceName), L"Stick");
    EXPECT_TRUE(IsEqualGUID(all.devices[0].guidFFDriver, ffGuid)); // Data1 0 passes as given
    EXPECT_EQ(all.devices[2].tszInstanceName[MAX_PATH - 1], L'n'); // 260 units, no terminator

    IDirectInputDevice8W* device = CreateDevice(root, stick);
    // Each row gives a filter and the dwFlags of the axes it lets through. The plain axis has
    // flags 0 and drops out once DIDFT_FFACTUATOR is asked for, and the button filter yields
    // nothing.
    struct ObjectRow {
        DWORD flags;
        std::vector<DWORD> flagsSeen;
    } objectRows[] = {
        {DIDFT_AXIS, {DIDOI_FFACTUATOR, DIDOI_FFACTUATOR, 0}},
        {DIDFT_AXIS | DIDFT_FFACTUATOR, {DIDOI_FFACTUATOR, DIDOI_FFACTUATOR}},
        {DIDFT_BUTTON, {}},
    };
    for (const ObjectRow& row : objectRows) {
        SCOPED_TRACE(testing::Message() << "EnumObjects flags " << row.flags);
        Seen seen;
        ASSERT_EQ(device->EnumObjects(OnObject, &seen, row.flags), DI_OK);
        ASSERT_EQ(seen.objects.size(), row.flagsSeen.size());
        for (size_t i = 0; i < seen.objects.size(); ++i) {
            EXPECT_EQ(seen.objects[i].dwSize, sizeof(DIDEVICEOBJECTINSTANCEW));
            EXPECT_EQ(seen.objects[i].dwFlags, row.flagsSeen[i]);
            // The instance number is the axis index, held in the bits above the type. For i = 1
            // this is 0x100 | 0x2 = 0x102. The position in the list can serve as the index because
            // the one axis a filter removes is the last.
            EXPECT_EQ(seen.objects[i].dwType,
                      static_cast<DWORD>(DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(i)));
        }
        if (seen.objects.size() >= 2) {
            EXPECT_TRUE(IsEqualGUID(seen.objects[1].guidType, GUID_YAxis));
            EXPECT_EQ(seen.objects[1].dwOfs, static_cast<DWORD>(DIJOFS_Y));
        }
    }

    DIJOYSTATE2 state{};
    // No Acquire came before this, and the read still succeeds: a newly made device of the double
    // gives its state at once.
    EXPECT_EQ(device->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 1234);
    EXPECT_EQ(state.rgbButtons[3], 0x80);
    // The script leaves the hats alone, so this is the default: -1 as a DWORD, which means
    // centred. The buffer started at zero, so the value must have been copied in.
    EXPECT_EQ(state.rgdwPOV[0], 0xFFFFFFFFu);
    // The older, shorter structure is refused although the buffer is large enough, since the size
    // passed has to match DIJOYSTATE2.
    EXPECT_EQ(device->GetDeviceState(sizeof(DIJOYSTATE), &state), DIERR_INVALIDPARAM);
    device->Release();
    root->Release();
}

TEST_F(FakeDirectInput, QueuedResultsComeInOrderThenTheDefault) {
    IDirectInput8W* root = CreateRoot();
    IDirectInputDevice8W* devices[2] = {CreateDevice(root, stick), CreateDevice(root, pad)};
    IDirectInputEffect* spring = nullptr;
    ASSERT_EQ(CreateCondition(devices[0], GUID_Spring, &spring), DI_OK);

    // In each row, script queues results once, then call runs as often as expected has entries.
    // Most rows list one more result than they queue, to show the default that follows. The rows
    // share one world, so what one leaves behind is still there for the next.
    struct Row {
        const char* name;
        std::function<void()> script;
        std::function<HRESULT()> call;
        std::vector<HRESULT> expected;
    } rows[] = {
        {"two losses then DI_OK",
         [&] {
             // The count of 2 makes this entry answer two calls before the one queued behind it
             // gets its turn. The fourth Acquire finds the queue empty and the device already
             // acquired, hence DI_NOEFFECT.
             fakedi::Queue(Method::Acquire, Target::Device(stick), DIERR_INPUTLOST, 2);
             fakedi::Queue(Method::Acquire, Target::Device(stick), DI_OK);
         },
         [&] { return devices[0]->Acquire(); },
         {DIERR_INPUTLOST, DIERR_INPUTLOST, DI_OK, DI_NOEFFECT}},
        {"another device's queue does not apply",
         [&] { fakedi::Queue(Method::Poll, Target::Device(pad), DIERR_INPUTLOST); },
         [&] { return devices[0]->Poll(); },
         {DI_OK, DI_OK}},
        {"forever",
         [&] {
             // An entry queued with Forever isn't used up, so all three calls get it and no
             // default follows.
             fakedi::Queue(Method::Poll, Target::Device(stick), DIERR_NOTACQUIRED, fakedi::Forever);
         },
         [&] { return devices[0]->Poll(); },
         {DIERR_NOTACQUIRED, DIERR_NOTACQUIRED, DIERR_NOTACQUIRED}},
        {"a success code by effect type",
         [&] {
             // The target names a device and an effect type instead of one object. The scripted
             // code is a success code other than DI_OK, so the double has to hand it through
             // unchanged.
             fakedi::Queue(Method::Start, Target::EffectOn(stick, GUID_Spring), DI_EFFECTRESTARTED);
         },
         [&] { return spring->Start(1, 0); },
         {DI_EFFECTRESTARTED, DI_OK}},
        {"by creation order",
         [&] { fakedi::Queue(Method::Stop, Target::Effect(0), DIERR_NOTEXCLUSIVEACQUIRED); },
         [&] { return spring->Stop(); },
         {static_cast<HRESULT>(DIERR_NOTEXCLUSIVEACQUIRED), DI_OK}},
        {"a method the program does not use",
         [] {},
         [&] {
             // Nothing is queued for this row: a method the double doesn't support answers
             // E_NOTIMPL by itself.
             DIDEVCAPS caps{};
             return devices[0]->GetCapabilities(&caps);
         },
         {E_NOTIMPL}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.script();
        for (size_t i = 0; i < row.expected.size(); ++i) {
            // The texts of the codes are compared, so a mismatch prints both in readable form.
            EXPECT_EQ(fakedi::HResultText(row.call()), fakedi::HResultText(row.expected[i]))
                << "call " << i;
        }
    }

    // A scripted failure does nothing besides logging: no state is copied out.
    fakedi::State(stick).lY = 77;
    // The script holds 77 and the buffer 0, so a copy made in spite of the failure would be seen
    // in lY.
    fakedi::Queue(Method::GetDeviceState, Target::Device(stick), DIERR_INPUTLOST);
    DIJOYSTATE2 state{};
    EXPECT_EQ(devices[0]->GetDeviceState(sizeof(state), &state), DIERR_INPUTLOST);
    EXPECT_EQ(state.lY, 0);
    // The lost device stays unacquired until an Acquire succeeds.
    EXPECT_EQ(devices[0]->Poll(), DIERR_NOTACQUIRED);
    // The one queued failure is spent by now. This result comes from the state the loss left the
    // device in, not from the queue.
    EXPECT_EQ(devices[0]->GetDeviceState(sizeof(state), &state), DIERR_NOTACQUIRED);
    fakedi::Queue(Method::Acquire, Target::Device(stick), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(devices[0]->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(devices[0]->Poll(), DIERR_NOTACQUIRED);
    // The scripted refusal is used up, so this takes the default path. It gives DI_OK and not
    // DI_NOEFFECT because the device wasn't acquired.
    EXPECT_EQ(devices[0]->Acquire(), DI_OK);
    EXPECT_EQ(devices[0]->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lY, 77);

    spring->Release();
    devices[1]->Release();
    devices[0]->Release();
    root->Release();
}

TEST_F(FakeDirectInput, CreateCallsCanFailOrHandOutNothing) {
    // The five results are those expected of the create calls in the order they are made. They are
    // kept apart from the two flags because a call can report DI_OK and still hand out no object,
    // as the root and first-effect rows require.
    struct Row {
        const char* name;
        std::function<void()> script;
        HRESULT root, stickDevice, padDevice, spring, damper;
        bool springMade, damperMade;
    } rows[] = {
        {"defaults", [] {}, DI_OK, DI_OK, DI_OK, DI_OK, DI_OK, true, true},
        {"no root", [] { fakedi::QueueNoObject(Method::DirectInput8Create, Target::Root()); },
         DI_OK, DI_OK, DI_OK, DI_OK, DI_OK, true, true},
        {"one device missing",
         [&] { fakedi::Queue(Method::CreateDevice, Target::Device(pad), DIERR_DEVICENOTREG); },
         DI_OK, DI_OK, DIERR_DEVICENOTREG, DI_OK, DI_OK, true, true},
        {"damper fails by type",
         [&] {
             // Targeting the damper by type leaves the spring on the same device alone, so one
             // creation fails between others that succeed.
             fakedi::Queue(Method::CreateEffect, Target::EffectOn(stick, GUID_Damper),
                           DIERR_DEVICEFULL);
         },
         DI_OK, DI_OK, DI_OK, DI_OK, static_cast<HRESULT>(DIERR_DEVICEFULL), true, false},
        {"first effect hands out nothing",
         [] { fakedi::QueueNoObject(Method::CreateEffect, Target::Effect(0)); }, DI_OK, DI_OK,
         DI_OK, DI_OK, DI_OK, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts each row in a fresh world, so that queued results and reference counts of the row
        // before don't reach it. The script has to come after this, or the reset would discard it.
        SetUp();
        row.script();
        // A non-null start value proves that the double writes null itself when it hands out
        // nothing.
        void* out = reinterpret_cast<void*>(1);
        ASSERT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8W, &out, nullptr), row.root);
        if (!out) {
            // DI_OK with nothing: call it a second time for the rest of the row.
            EXPECT_EQ(fakedi::ObjectCount(), 0u);
            out = CreateRoot();
        }
        auto* root = static_cast<IDirectInput8W*>(out);
        IDirectInputDevice8W* stickDevice = nullptr;
        IDirectInputDevice8W* padDevice = nullptr;
        EXPECT_EQ(root->CreateDevice(fakedi::Device(stick).guidInstance, &stickDevice, nullptr),
                  row.stickDevice);
        EXPECT_EQ(root->CreateDevice(fakedi::Device(pad).guidInstance, &padDevice, nullptr),
                  row.padDevice);
        EXPECT_EQ(padDevice != nullptr, SUCCEEDED(row.padDevice));
        // Both pointers start non-null for the same reason: a failed or empty creation must clear
        // them. The spring is made first, which makes it Effect(0) for the last row.
        IDirectInputEffect* spring = reinterpret_cast<IDirectInputEffect*>(1);
        IDirectInputEffect* damper = reinterpret_cast<IDirectInputEffect*>(1);
        EXPECT_EQ(CreateCondition(stickDevice, GUID_Spring, &spring), row.spring);
        EXPECT_EQ(CreateCondition(stickDevice, GUID_Damper, &damper), row.damper);
        EXPECT_EQ(spring != nullptr, row.springMade);
        EXPECT_EQ(damper != nullptr, row.damperMade);
        // Releases in reverse order of creation: effects, then devices, then the root. Whatever
        // the row kept from being made is null and is skipped.
        for (IUnknown* object :
             std::initializer_list<IUnknown*>{damper, spring, padDevice, stickDevice, root}) {
            if (object) {
                object->Release();
            }
        }
        std::string why;
        EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
    }
    // A device without a force-feedback driver makes no effects.
    SetUp();
    IDirectInput8W* root = CreateRoot();
    IDirectInputDevice8W* device = CreateDevice(root, pad);
    IDirectInputEffect* none = nullptr;
    EXPECT_EQ(CreateCondition(device, GUID_Spring, &none), DIERR_UNSUPPORTED);
    device->Release();

    // A condition effect takes one condition per axis, and at least one axis.
    device = CreateDevice(root, stick);
    // Each row pairs an axis count with a condition count. The row without axes asks for one
    // condition explicitly, because a count of 0 would follow the axes and give an empty block.
    const struct {
        DWORD axes;
        DWORD conditions;
        HRESULT result;
    } blocks[] = {
        {1, 2, DIERR_INVALIDPARAM},
        {2, 1, DIERR_INVALIDPARAM},
        {0, 1, DIERR_INVALIDPARAM},
        {1, 1, DI_OK},
        {2, 2, DI_OK},
    };
    for (const auto& b : blocks) {
        SCOPED_TRACE(std::to_string(b.axes) + " axes, " + std::to_string(b.conditions) +
                     " conditions");
        IDirectInputEffect* friction = nullptr;
        EXPECT_EQ(CreateCondition(device, GUID_Friction, &friction, b.axes, b.conditions),
                  b.result);
        EXPECT_EQ(friction != nullptr, SUCCEEDED(b.result));
        if (friction != nullptr) {
            // Its updates follow the same rule, with the axes it was made with.
            DICONDITION two[2] = {};
            // Two conditions make 48 bytes. They fit the effect made with two axes and are one too
            // many for the effect made with one.
            effect.cbTypeSpecificParams = sizeof two;
            effect.lpvTypeSpecificParams = two;
            EXPECT_EQ(friction->SetParameters(&effect, DIEP_TYPESPECIFICPARAMS),
                      b.axes == 2 ? DI_OK : DIERR_INVALIDPARAM);
            friction->Release();
        }
    }

    // Polar coordinates name a direction between two axes: a sine takes them on two axes only,
    // and a new direction alone comes for the axes the sine has.
    DIPERIODIC periodic = {2000, 0, 0, 100000};
    // DirectInput gives polar angles in hundredths of a degree, so 9000 is 90 degrees, held in the
    // first element.
    LONG angle[2] = {9000, 0};
    // The copy supplies the axes, duration and other common fields. The direction and the
    // type-specific block are then replaced, since a sine takes a DIPERIODIC and not conditions.
    DIEFFECT sine = effect;
    sine.dwFlags = DIEFF_POLAR | DIEFF_OBJECTOFFSETS;
    sine.rglDirection = angle;
    sine.cbTypeSpecificParams = sizeof periodic;
    sine.lpvTypeSpecificParams = &periodic;
    IDirectInputEffect* made = nullptr;
    sine.cAxes = 1;
    EXPECT_EQ(device->CreateEffect(GUID_Sine, &sine, &made, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(made, nullptr);
    sine.cAxes = 2;
    ASSERT_EQ(device->CreateEffect(GUID_Sine, &sine, &made, nullptr), DI_OK);
    angle[0] = 0;
    // The sine itself has two axes. An update that names one is refused, and the same update with
    // two goes through afterwards, so the refusal leaves the effect usable.
    sine.cAxes = 1;
    EXPECT_EQ(made->SetParameters(&sine, DIEP_DIRECTION), DIERR_INVALIDPARAM);
    sine.cAxes = 2;
    EXPECT_EQ(made->SetParameters(&sine, DIEP_DIRECTION), DI_OK);
    made->Release();
    device->Release();
    root->Release();
}

TEST_F(FakeDirectInput, TheLogHoldsEveryCallWithItsArguments) {
    IDirectInput8W* root = CreateRoot();
    IDirectInputDevice8W* device = CreateDevice(root, stick);
    // A fixed number instead of a real window, so that the expected log line can be written out in
    // full.
    auto hwnd = reinterpret_cast<HWND>(0x10020);
    device->SetDataFormat(&c_dfDIJoystick2);
    device->SetCooperativeLevel(hwnd, DISCL_EXCLUSIVE | DISCL_BACKGROUND);
    // dwSize covers the whole structure, 20 bytes, and dwHeaderSize only the 16 bytes of the
    // header. Only the header's address is passed on, and the double finds the data value behind
    // it.
    DIPROPDWORD autocenter{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 0};
    device->SetProperty(DIPROP_AUTOCENTER, &autocenter.diph);
    IDirectInputEffect* spring = nullptr;
    CreateCondition(device, GUID_Spring, &spring, 1);
    // The pause takes an entry of its own in the log, number 6, which moves Start to number 7. The
    // checks at the end of the test rely on these positions.
    fakedi::RecordPause(25);
    spring->Start(1, 0);
    spring->Release();
    device->Release();
    root->Release();

    // One line for each call above, in the order made. A call added, removed or moved there needs
    // the same change here.
    const char* expected[] = {
        "DirectInput8Create(hinst *, version 0x800, IID_IDirectInput8W, outer 0x0) -> 0x0, made "
        "root",
        "root: CreateDevice(instance of device 0, outer 0x0) -> 0x0, made device 0",
        "device 0: SetDataFormat(&c_dfDIJoystick2) -> 0x0",
        "device 0: SetCooperativeLevel(hwnd 0x10020, 0x9) -> 0x0",
        "device 0: SetProperty(DIPROP_AUTOCENTER, {size 20, header 16, obj 0, how 0}, data 0) -> "
        "0x0",
        "device 0: CreateEffect(GUID_Spring, {*}, outer 0x0) -> 0x0, made effect 0 (spring)",
        "Pause(25 ms)",
        "effect 0 (spring): Start(1, 0x0) -> 0x0",
        "effect 0 (spring): Release() -> 0",
        "device 0: Release() -> 0",
        "root: Release() -> 0",
    };
    // This has to stop the test on a mismatch, as the loop reads one log entry for each expected
    // line.
    ASSERT_EQ(fakedi::CallCount(), std::size(expected)) << fakedi::DescribeLog();
    for (size_t i = 0; i < std::size(expected); ++i) {
        std::string text = fakedi::Describe(fakedi::CallAt(i));
        // '*' stands for a part that varies from run to run.
        std::string pattern = expected[i];
        // One star per pattern is supported: the text before it must begin the entry and the text
        // after it must end it. The handle in between may have any length.
        size_t star = pattern.find('*');
        if (star == std::string::npos) {
            EXPECT_EQ(text, pattern) << "entry " << i;
        } else {
            EXPECT_EQ(text.substr(0, star), pattern.substr(0, star)) << "entry " << i;
            EXPECT_TRUE(text.ends_with(pattern.substr(star + 1))) << text;
        }
    }

    const fakedi::Call& property = fakedi::Calls(Method::SetProperty)[0];
    // DIPROP_AUTOCENTER is no real GUID but the number 9 passed off as a reference, so the log
    // keeps the number and nothing may read through it.
    EXPECT_EQ(property.property, 9u);
    EXPECT_TRUE(property.hasPropDword);
    EXPECT_EQ(property.propDword, 0u);
    EXPECT_EQ(fakedi::Calls(Method::SetDataFormat)[0].dataFormat,
              reinterpret_cast<uintptr_t>(&c_dfDIJoystick2));

    const fakedi::EffectCopy& copy = fakedi::Calls(Method::CreateEffect)[0].effect;
    EXPECT_EQ(copy.cAxes, 1u);
    EXPECT_EQ(copy.axes[1], static_cast<DWORD>(DIJOFS_Y)); // two entries read even for one axis
    EXPECT_EQ(copy.dwDuration, INFINITE);
    // The count follows from the size of the block: the effect was made with one axis, so 24 bytes
    // hold one condition.
    ASSERT_EQ(copy.conditionCount, 1);
    EXPECT_EQ(copy.conditions[0].lOffset, 10);
    EXPECT_EQ(copy.conditions[0].lDeadBand, 60);

    EXPECT_EQ(fakedi::Calls(Method::Start, Target::EffectOn(stick, GUID_Spring)).size(), 1u);
    // Equal times are allowed, since two calls can fall within one tick of the clock.
    EXPECT_GE(fakedi::CallAt(7).time, fakedi::CallAt(6).time);
    EXPECT_EQ(fakedi::CallAt(6).milliseconds, 25u);
}

// Each row releases the same three objects in its own way, and AllReleasedOnce must accept the
// first and name the mistake in the others. The misuse is possible here because the double keeps
// an object's row after its final Release.
TEST_F(FakeDirectInput, ReferenceCountsShowEachMisuse) {
    struct Row {
        const char* name;
        std::function<void(IUnknown* root, IUnknown* device, IUnknown* effect)> release;
        bool ok;
        // Matched as a part of the report. The empty text of the good row is found in anything, so
        // that row is decided by ok alone.
        const char* why; // a line AllReleasedOnce must give
    } rows[] = {
        {"effects, devices, root",
         [](IUnknown* r, IUnknown* d, IUnknown* e) {
             e->Release();
             d->Release();
             r->Release();
         },
         true, ""},
        {"device leaked",
         [](IUnknown* r, IUnknown*, IUnknown* e) {
             e->Release();
             r->Release();
         },
         false, "device 0: released 0 times"},
        {"AddRef by the program",
         [](IUnknown* r, IUnknown* d, IUnknown* e) {
             // The second Release below brings the count back to zero, yet the row must fail: the
             // AddRef itself is reported, not an imbalance.
             r->AddRef();
             e->Release();
             d->Release();
             r->Release();
             r->Release();
         },
         false, "root: AddRef called 1 times"},
        {"released twice",
         [](IUnknown* r, IUnknown* d, IUnknown* e) {
             e->Release();
             e->Release();
             d->Release();
             r->Release();
         },
         false, "effect 0 (friction): released 2 times"},
        {"used after release",
         [](IUnknown* r, IUnknown* d, IUnknown* e) {
             e->Release();
             d->Release();
             static_cast<IDirectInputDevice8W*>(d)->Unacquire();
             r->Release();
         },
         false, "device 0: 1 calls after the final Release"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Numbering starts again with the world, which is why every row can expect device 0 and
        // effect 0.
        SetUp();
        IDirectInput8W* root = CreateRoot();
        IDirectInputDevice8W* device = CreateDevice(root, stick);
        IDirectInputEffect* friction = nullptr;
        ASSERT_EQ(CreateCondition(device, GUID_Friction, &friction), DI_OK);
        row.release(root, device, friction);
        std::string why;
        EXPECT_EQ(fakedi::AllReleasedOnce(&why), row.ok) << why;
        EXPECT_NE(why.find(row.why), std::string::npos) << why;
    }

    SetUp();
    IDirectInput8W* root = CreateRoot();
    IDirectInputDevice8W* device = CreateDevice(root, stick);
    IDirectInputEffect* effects[2] = {};
    CreateCondition(device, GUID_Spring, &effects[0]);
    CreateCondition(device, GUID_Damper, &effects[1]);
    EXPECT_EQ(effects[0]->Release(), 0u);
    EXPECT_EQ(effects[1]->Release(), 0u);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(root->Release(), 0u);
    // The order is that of the final releases. It matches creation for the two effects, but the
    // device and root come last although they were made first.
    EXPECT_EQ(fakedi::Describe(fakedi::ReleaseOrder()),
              "effect 0 (spring), effect 1 (damper), device 0, root");
    EXPECT_TRUE(fakedi::Defects().empty());
}

// The demo re-initialises DirectInput for as long as it runs: released rows are taken again once
// the table is full, and the log keeps the newest calls.
// The devices listed in the order the test asks for, the others after them.
TEST_F(FakeDirectInput, ListsTheDevicesInTheOrderAskedFor) {
    const int third = fakedi::AddDevice(L"Wheel", true, {true});
    IDirectInput8W* root = CreateRoot();
    // Pairs an order to ask for with the listing it must give. Devices left out follow in the
    // order they were added. The row with only the pad comes after a full order and still puts the
    // stick before the third device, so each request replaces the one before.
    const struct {
        std::initializer_list<int> order;
        std::vector<int> listed;
    } cases[] = {
        {{}, {stick, pad, third}},
        {{third, stick, pad}, {third, stick, pad}},
        {{pad}, {pad, stick, third}},
        {{third, 39}, {third, stick, pad}}, // a device never added is not listed
    };
    for (const auto& c : cases) {
        fakedi::ListInOrder(c.order);
        Seen seen;
        ASSERT_EQ(root->EnumDevices(DI8DEVCLASS_GAMECTRL, OnDevice, &seen, DIEDFL_ATTACHEDONLY),
                  DI_OK);
        std::vector<int> listed;
        for (const DIDEVICEINSTANCEW& d : seen.devices) {
            // Turns each instance GUID back into the index AddDevice gave, so that whole listings
            // can be compared.
            listed.push_back(fakedi::core::FindDevice(d.guidInstance));
        }
        EXPECT_EQ(listed, c.listed);
    }
    root->Release();
}

// An unplugged stick: not listed, not made again, and its objects fail as a real one's do
// until it is plugged back in.
TEST_F(FakeDirectInput, AnUnpluggedStickFailsUntilPluggedBack) {
    IDirectInput8W* root = CreateRoot();
    IDirectInputDevice8W* device = CreateDevice(root, stick);
    IDirectInputEffect* spring = nullptr;
    ASSERT_EQ(CreateCondition(device, GUID_Spring, &spring), DI_OK);
    DIJOYSTATE2 state{};
    // The rows run on the same device and effect, both made while the stick was plugged in.
    // Unplugged comes first, so the second row also shows that these objects recover without being
    // made anew.
    const struct {
        bool plugged;
        size_t listed;
        HRESULT create, acquire, poll, read, update, unacquire;
    } cases[] = {
        {false, 1, DIERR_DEVICENOTREG, static_cast<HRESULT>(DIERR_UNPLUGGED), DIERR_INPUTLOST,
         DIERR_INPUTLOST, DIERR_INPUTLOST, DI_OK},
        {true, 2, DI_OK, DI_OK, DI_OK, DI_OK, DI_OK, DI_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugged ? "plugged back in" : "unplugged");
        fakedi::SetPlugged(stick, c.plugged);
        Seen seen;
        EXPECT_EQ(root->EnumDevices(DI8DEVCLASS_GAMECTRL, OnDevice, &seen, DIEDFL_ATTACHEDONLY),
                  DI_OK);
        // With the stick unplugged only the pad is left in the listing.
        EXPECT_EQ(seen.devices.size(), c.listed);
        IDirectInputDevice8W* again = nullptr;
        EXPECT_EQ(root->CreateDevice(fakedi::Device(stick).guidInstance, &again, nullptr),
                  c.create);
        if (again != nullptr) {
            again->Release();
        }
        // Acquire reports DIERR_UNPLUGGED where the calls after it report DIERR_INPUTLOST. It
        // comes before Poll and the read, so that after plugging back in they find the device
        // acquired.
        EXPECT_EQ(device->Acquire(), c.acquire);
        EXPECT_EQ(device->Poll(), c.poll);
        EXPECT_EQ(device->GetDeviceState(sizeof state, &state), c.read);
        EXPECT_EQ(spring->SetParameters(&effect, DIEP_TYPESPECIFICPARAMS), c.update);
        EXPECT_EQ(device->Unacquire(), c.unacquire);
    }
    spring->Release();
    device->Release();
    root->Release();
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
}

TEST_F(FakeDirectInput, ALongRunReusesReleasedRowsAndKeepsTheNewestCalls) {
    constexpr int Rounds = 10000;
    // The calls each round logs: CreateDevice, CreateEffect, Poll, Start, Stop, Unacquire and two
    // Releases. A call added to the loop must be counted here, or the totals below fail.
    constexpr uint32_t CallsPerRound = 8;
    IDirectInput8W* root = CreateRoot();
    int failed = 0;
    for (int i = 0; i < Rounds; ++i) {
        IDirectInputDevice8W* device = CreateDevice(root, stick);
        IDirectInputEffect* spring = nullptr;
        // The null check comes first, because CreateCondition calls through the device.
        if (device == nullptr || CreateCondition(device, GUID_Spring, &spring) != DI_OK) {
            ++failed;
            break;
        }
        device->Poll();
        spring->Start(1, 0);
        spring->Stop();
        device->Unacquire();
        spring->Release();
        device->Release();
    }
    root->Release();
    ASSERT_EQ(failed, 0) << fakedi::Defects().front();

    // The loop makes 20,000 objects besides the root. The count stops at the size of the table, as
    // rows whose object was released are taken again.
    EXPECT_EQ(fakedi::ObjectCount(), static_cast<size_t>(fakedi::MaxObjects));
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;

    // The extra 2 are the creation and the release of the root, so the total is 2 + 10000 * 8 =
    // 80002.
    const uint32_t total = 2 + Rounds * CallsPerRound;
    ASSERT_EQ(fakedi::CallCount(), total);
    EXPECT_EQ(fakedi::DroppedCalls(), total - fakedi::LogCapacity);
    const std::vector<fakedi::Call> kept = fakedi::Calls();
    ASSERT_EQ(kept.size(), fakedi::LogCapacity);
    for (size_t i = 0; i < kept.size(); ++i) {
        // Sequence numbers count from the first call ever logged. The oldest call kept therefore
        // carries the number of dropped calls, and the rest follow without a gap.
        ASSERT_EQ(kept[i].seq, fakedi::DroppedCalls() + i) << "kept call " << i;
    }
    EXPECT_EQ(fakedi::Describe(kept.back()), "root: Release() -> 0");
    // CallAt goes by sequence number and not by position among the kept calls. Number 80001 is the
    // root's Release, so 80000 is the last device's.
    EXPECT_EQ(fakedi::CallAt(total - 2).method, Method::Release);
    EXPECT_EQ(fakedi::CallAt(total - 2).self.kind, fakedi::ObjectKind::Device);
    // Effect numbers run on when a row is reused: the last of 10000 effects is number 9999.
    EXPECT_EQ(fakedi::Calls(Method::CreateEffect).back().created.effect, Rounds - 1);

    // Live objects are never taken: a table full of them still refuses the next one.
    SetUp();
    root = CreateRoot();
    IDirectInputDevice8W* device = nullptr;
    // Starts at 1 because the root already holds a row. The MaxObjects - 1 devices then fill the
    // table exactly, and none is released, so no row can be taken again.
    for (int i = 1; i < fakedi::MaxObjects; ++i) {
        EXPECT_EQ(root->CreateDevice(fakedi::Device(stick).guidInstance, &device, nullptr), DI_OK);
    }
    EXPECT_EQ(root->CreateDevice(fakedi::Device(stick).guidInstance, &device, nullptr),
              DIERR_OUTOFMEMORY);
    // The variable still held the last device made, so null here shows that the refused call
    // cleared it.
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(fakedi::Defects().size(), 1u);
    EXPECT_EQ(fakedi::Defects()[0], "a create call found the object table full");
}

} // namespace
