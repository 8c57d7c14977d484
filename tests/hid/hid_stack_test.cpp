// What Wine's own DirectInput does with the virtual stick, called directly: the facts that
// docs/wine-is-not-windows.md lists and that the other real-stack tests build on. Should a
// Wine change one of them, this test names it.
#include "hid_program.h"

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
        if (spring != nullptr) {
            spring->Release();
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
        DIEFFECT effect{};
        effect.dwSize = sizeof effect;
        effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
        effect.dwDuration = INFINITE;
        effect.dwGain = DI_FFNOMINALMAX;
        effect.dwTriggerButton = DIEB_NOTRIGGER;
        effect.cAxes = 2;
        effect.rgdwAxes = axes;
        effect.rglDirection = direction;
        effect.cbTypeSpecificParams = sizeof conditions;
        effect.lpvTypeSpecificParams = conditions;
        return effect;
    }

    HWND window = nullptr;
    IDirectInput8W* input = nullptr;
    IDirectInputDevice8W* device = nullptr;
    IDirectInputEffect* spring = nullptr;
    DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG direction[2] = {0, 0};
    DICONDITION conditions[2] = {};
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
