// What Wine's own DirectInput does with the virtual stick, called directly: the facts that
// docs/wine-is-not-windows.md lists and that the other real-stack tests build on. Should a
// Wine change one of them, this test names it.
#include "hid_program.h"
#include "program_effect.h"

#include <dinput.h>

namespace {

struct Axis {
    char name; // 'X', 'Y' or '?', from the object's type
    DWORD offset;
    bool actuator;
    bool operator==(const Axis&) const = default;
};

BOOL CALLBACK ListAxis(const DIDEVICEOBJECTINSTANCEW* object, void* list) {
    const char name = object->guidType == GUID_XAxis   ? 'X'
                      : object->guidType == GUID_YAxis ? 'Y'
                                                       : '?';
    static_cast<std::vector<Axis>*>(list)->push_back(
        {name, object->dwOfs, (object->dwFlags & DIDOI_FFACTUATOR) != 0});
    return DIENUM_CONTINUE;
}

BOOL CALLBACK FindStick(const DIDEVICEINSTANCEW* instance, void* found) {
    if (std::wstring(instance->tszInstanceName) == FactsOf(HidDevice::Stick).productName) {
        *static_cast<GUID*>(found) = instance->guidInstance;
        return DIENUM_STOP;
    }
    return DIENUM_CONTINUE;
}

// The axes of a sine and its direction among them, in these coordinates.
struct SineAxes {
    DWORD coordinates;
    DWORD count;
    DWORD axes[2];
    LONG directions[2];
};
// As the program makes its shudder on a stick with two actuators: along Y, or along X with the
// axes swapped.
constexpr SineAxes PitchAxis = {DIEFF_POLAR, 2, {DIJOFS_X, DIJOFS_Y}, {0, 0}};
constexpr SineAxes SwappedPitchAxis = {DIEFF_POLAR, 2, {DIJOFS_X, DIJOFS_Y}, {9000, 0}};

class Stack : public HidProgram {
protected:
    void SetUp() override {
        HidProgram::SetUp();
        window = CreateWindowExW(0, L"STATIC", L"stack test", WS_OVERLAPPED, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION,
                                     IID_IDirectInput8W, reinterpret_cast<void**>(&input), nullptr),
                  DI_OK);
        GUID instance{};
        ASSERT_EQ(input->EnumDevices(DI8DEVCLASS_GAMECTRL, FindStick, &instance,
                                     DIEDFL_ATTACHEDONLY | DIEDFL_FORCEFEEDBACK),
                  DI_OK);
        ASSERT_EQ(input->CreateDevice(instance, &device, nullptr), DI_OK);
        ASSERT_EQ(device->EnumObjects(ListAxis, &listedBeforeFormat, DIDFT_AXIS), DI_OK);
        ASSERT_EQ(device->SetDataFormat(&c_dfDIJoystick2), DI_OK);
        ASSERT_EQ(device->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    }
    void TearDown() override {
        for (IDirectInputEffect* effect : {spring, sine}) {
            if (effect != nullptr) {
                effect->Release();
            }
        }
        if (device != nullptr) {
            device->Unacquire();
            device->Release();
        }
        if (input != nullptr) {
            input->Release();
        }
        DestroyWindow(window);
        HidProgram::TearDown();
    }

    // A spring on X and Y as the program fills it, with this offset on X.
    HRESULT MakeSpring(LONG xOffset) {
        DIEFFECT effect = Spring(xOffset);
        return device->CreateEffect(GUID_Spring, &effect, &spring, nullptr);
    }
    HRESULT SendSpring(LONG xOffset) {
        DIEFFECT effect = Spring(xOffset);
        return spring->SetParameters(&effect, DIEP_TYPESPECIFICPARAMS | DIEP_START);
    }
    DIEFFECT Spring(LONG xOffset) {
        conditions[0] = {xOffset, 4500, 4500, 4500, 4500, 0};
        conditions[1] = {0, 4500, 4500, 4500, 4500, 0};
        return ProgramEffect(DIEFF_CARTESIAN, 2, axes, direction, sizeof conditions, conditions);
    }
    // A sine on these axes, with a period of 100 ms and this magnitude.
    HRESULT MakeSine(const SineAxes& on, DWORD magnitude) {
        sineAxes = on;
        periodic = {magnitude, 0, 0, 100000};
        DIEFFECT effect = SineEffect();
        return device->CreateEffect(GUID_Sine, &effect, &sine, nullptr);
    }
    DIEFFECT SineEffect() {
        return ProgramEffect(sineAxes.coordinates, sineAxes.count, sineAxes.axes,
                             sineAxes.directions, sizeof periodic, &periodic);
    }

    HWND window = nullptr;
    IDirectInput8W* input = nullptr;
    IDirectInputDevice8W* device = nullptr;
    IDirectInputEffect* spring = nullptr;
    DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG direction[2] = {0, 0};
    DICONDITION conditions[2] = {};
    IDirectInputEffect* sine = nullptr;
    SineAxes sineAxes = PitchAxis;
    DIPERIODIC periodic = {};
    std::vector<Axis> listedBeforeFormat;
};

// Y comes first, and the offsets stay those of Wine's own format, also once the program's data
// format is set: only the actuator flags can be relied on, which is all the program reads.
TEST_F(Stack, ListsYBeforeXBothAsActuatorsAtWinesOwnOffsets) {
    std::vector<Axis> listed;
    ASSERT_EQ(device->EnumObjects(ListAxis, &listed, DIDFT_AXIS), DI_OK);
    const std::vector<Axis> expected = {{'Y', 0, true}, {'X', 4, true}};
    EXPECT_EQ(listedBeforeFormat, expected);
    EXPECT_EQ(listed, expected);
}

TEST_F(Stack, StartBeforeTheAcquisitionSendsNothingAndAcquireAndUnacquireReset) {
    const size_t from = stickLog.Length();
    // Not downloaded, yet said as DI_OK, where Windows says DI_DOWNLOADSKIPPED.
    ASSERT_EQ(MakeSpring(0), DI_OK);
    EXPECT_EQ(spring->Start(1, 0), DIERR_NOTEXCLUSIVEACQUIRED);
    ASSERT_EQ(device->Acquire(), DI_OK);
    EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(from, "gain 100")), {"reset", "gain 100"}));
    const size_t acquired = stickLog.Length();
    ASSERT_EQ(device->Unacquire(), DI_OK);
    EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(acquired, "reset")), {"reset"}));
}

TEST_F(Stack, SendsABlockOnlyWhenItChangedAndWritesOutOfRangeValuesWrapped) {
    ASSERT_EQ(MakeSpring(0), DI_OK);
    ASSERT_EQ(device->Acquire(), DI_OK);
    ASSERT_EQ(spring->Start(1, 0), DI_OK);
    const size_t from = stickLog.Length();
    EXPECT_EQ(SendSpring(0), DI_OK);
    // Out of range is not refused: the value is written as the report's 16 bits take it.
    EXPECT_EQ(SendSpring(20000), DI_OK);
    EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(from, "start 1", 2)),
                           {"start 1", "condition 1 X: offset -1, strength 4500",
                            "condition 1 Y: offset 0, strength 4500", "start 1"}));
}

// A sine made on the acquired stick and started reaches it as its block, its waveform, an
// envelope that nobody asked for, the set-effect report and the start. The set-effect report names
// no axis: its direction alone says where, in hundredths of a degree clockwise from Y's far end on
// the report's 0 to 36000 scale. For a sine on one axis it is 90 degrees, 9025, on Y as on X. A
// sine on both axes says its polar direction as it is, 0 along Y and 90 degrees along X; its
// Cartesian direction (0, 1) becomes 180 degrees, 18050, along Y too.
TEST_F(Stack, MakesASineAsPeriodicEnvelopeAndEffectReportsWhoseDirectionAloneSaysWhere) {
    const struct {
        const char* name;
        SineAxes on;
        int direction;
    } cases[] = {
        {"Y alone", {DIEFF_CARTESIAN, 1, {DIJOFS_Y}, {0}}, 9025},
        {"X alone", {DIEFF_CARTESIAN, 1, {DIJOFS_X}, {0}}, 9025},
        {"X and Y, polar along Y", PitchAxis, 0},
        {"X and Y, polar along X", SwappedPitchAxis, 9025},
        {"X and Y, Cartesian along Y", {DIEFF_CARTESIAN, 2, {DIJOFS_X, DIJOFS_Y}, {0, 1}}, 18050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(device->Acquire(), DI_OK);
        const size_t from = stickLog.Length();
        ASSERT_EQ(MakeSine(c.on, 2000), DI_OK);
        ASSERT_EQ(sine->Start(1, 0), DI_OK);
        const HidEvents made = Outputs(AwaitReport(from, "start 1"));
        EXPECT_TRUE(ReportsAre(made, {"new sine", "periodic 1: magnitude 2000, period 100 ms",
                                      "envelope 1: none", "effect 1: sine", "start 1"}));
        for (const HidEvent& event : made) {
            if (const auto effect = EffectOf(event)) {
                EXPECT_FALSE(effect->xAxis || effect->yAxis) << "an axis is named";
                EXPECT_TRUE(effect->directionEnabled);
                EXPECT_EQ(effect->direction[0], c.direction);
                EXPECT_EQ(effect->direction[1], 0);
            }
        }
        sine->Release();
        sine = nullptr;
        ASSERT_EQ(device->Unacquire(), DI_OK);
    }
}

// Polar coordinates take two axes: a polar sine on one axis is refused, as a new direction
// that does not come for the sine's two axes.
TEST_F(Stack, TakesAPolarDirectionOnTwoAxesOnly) {
    ASSERT_EQ(device->Acquire(), DI_OK);
    EXPECT_EQ(MakeSine({DIEFF_POLAR, 1, {DIJOFS_Y}, {0}}, 2000), DIERR_INVALIDPARAM);
    EXPECT_EQ(sine, nullptr);
    ASSERT_EQ(MakeSine(PitchAxis, 2000), DI_OK);
    DIEFFECT effect = SineEffect();
    effect.cAxes = 1;
    EXPECT_EQ(sine->SetParameters(&effect, DIEP_DIRECTION), DIERR_INVALIDPARAM);
}

// A new direction is one set-effect report, and the start when asked for; the same direction
// again sends nothing but the start.
TEST_F(Stack, SendsANewDirectionAsOneSetEffectReport) {
    ASSERT_EQ(device->Acquire(), DI_OK);
    ASSERT_EQ(MakeSine(PitchAxis, 2000), DI_OK);
    ASSERT_EQ(sine->Start(1, 0), DI_OK);
    const struct {
        const char* name;
        SineAxes on;
        std::vector<std::string> reports;
        int direction;
    } cases[] = {
        {"along X", SwappedPitchAxis, {"effect 1: sine", "start 1"}, 9025},
        {"along X again", SwappedPitchAxis, {"start 1"}, 9025},
        {"along Y", PitchAxis, {"effect 1: sine", "start 1"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t from = stickLog.Length();
        sineAxes = c.on;
        DIEFFECT effect = SineEffect();
        EXPECT_EQ(sine->SetParameters(&effect, DIEP_DIRECTION | DIEP_START), DI_OK);
        const HidEvents sent = Outputs(AwaitReport(from, "start 1"));
        EXPECT_TRUE(ReportsAre(sent, c.reports));
        for (const HidEvent& event : sent) {
            if (const auto report = EffectOf(event)) {
                EXPECT_EQ(report->direction[0], c.direction);
            }
        }
    }
}

// A new waveform is one set-periodic report, with no envelope, set-effect or start; the same
// one again sends nothing.
TEST_F(Stack, SendsANewMagnitudeAsOneSetPeriodicReport) {
    ASSERT_EQ(device->Acquire(), DI_OK);
    ASSERT_EQ(MakeSine(PitchAxis, 2000), DI_OK);
    ASSERT_EQ(sine->Start(1, 0), DI_OK);
    const struct {
        DWORD magnitude;
        std::vector<std::string> reports;
    } cases[] = {
        {2000, {}},
        {3500, {"periodic 1: magnitude 3500, period 100 ms"}},
        {0, {"periodic 1: magnitude 0, period 100 ms"}},
        {10000, {"periodic 1: magnitude 10000, period 100 ms"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("magnitude " + std::to_string(c.magnitude));
        const size_t from = stickLog.Length();
        periodic.dwMagnitude = c.magnitude;
        DIEFFECT effect = SineEffect();
        EXPECT_EQ(sine->SetParameters(&effect, DIEP_TYPESPECIFICPARAMS), DI_OK);
        // The start shows where the change's reports end.
        ASSERT_EQ(sine->Start(1, 0), DI_OK);
        std::vector<std::string> expected = c.reports;
        expected.push_back("start 1");
        EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(from, "start 1")), expected));
    }
}

// The stick's own centring, switched off at the set-up and on again at the quit, sends the
// device no report of its own: the acquisition's reset is all it ever gets.
TEST_F(Stack, AutocentreIsTakenUnacquiredAndSendsNothing) {
    const struct {
        DWORD setting;
        const char* name;
    } settings[] = {{DIPROPAUTOCENTER_OFF, "off"}, {DIPROPAUTOCENTER_ON, "on"}};
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.name);
        DIPROPDWORD autoCenter{};
        autoCenter.diph.dwSize = sizeof autoCenter;
        autoCenter.diph.dwHeaderSize = sizeof autoCenter.diph;
        autoCenter.diph.dwHow = DIPH_DEVICE;
        autoCenter.dwData = setting.setting;
        const size_t from = stickLog.Length();
        EXPECT_EQ(device->SetProperty(DIPROP_AUTOCENTER, &autoCenter.diph), DI_OK);
        ASSERT_EQ(device->Acquire(), DI_OK);
        EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(from, "gain 100")), {"reset", "gain 100"}));
        // Acquired exclusively, the property is taken too, and still sends nothing.
        const size_t acquired = stickLog.Length();
        EXPECT_EQ(device->SetProperty(DIPROP_AUTOCENTER, &autoCenter.diph), DI_OK);
        ASSERT_EQ(device->Unacquire(), DI_OK);
        EXPECT_TRUE(ReportsAre(Outputs(AwaitReport(acquired, "reset")), {"reset"}));
    }
}

// A condition block must hold one condition per axis of the effect.
TEST_F(Stack, RefusesABlockOfTwoConditionsForOneAxis) {
    DIEFFECT effect = Spring(0);
    effect.cAxes = 1;
    EXPECT_EQ(device->CreateEffect(GUID_Spring, &effect, &spring, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(spring, nullptr);
    effect.cbTypeSpecificParams = sizeof(DICONDITION);
    EXPECT_EQ(device->CreateEffect(GUID_Spring, &effect, &spring, nullptr), DI_OK);
}

} // namespace
