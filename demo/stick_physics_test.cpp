// The virtual stick's motion under the condition blocks Quelna sends, in simulated time, and
// what the virtual stick reads from and writes to the virtual joystick's world.
#include "stick_physics.h"
#include "stick_world.h"

#include "fake_dinput.h"
#include "program_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double Step = 0.001; // the virtual stick's physics step

// The three effects' strengths and the spring's centre, in device units.
struct Forces {
    LONG spring;
    LONG damper;
    LONG friction;
    LONG centreX = 0;
    LONG centreY = 0;
};

std::string Describe(const Forces& f) {
    return "spring " + std::to_string(f.spring) + ", damper " + std::to_string(f.damper) +
           ", friction " + std::to_string(f.friction) + ", centre " + std::to_string(f.centreX) +
           "," + std::to_string(f.centreY);
}

std::string Describe(const StickMotion& m) {
    return "x " + std::to_string(m.axis[0].position) + " (v " + std::to_string(m.axis[0].velocity) +
           "), y " + std::to_string(m.axis[1].position) + " (v " +
           std::to_string(m.axis[1].velocity) + ")";
}

// A block as Quelna fills it: the strength in both coefficients and both saturations.
DICONDITION Block(LONG strength, LONG offset) {
    DICONDITION c{};
    c.lOffset = offset;
    c.lPositiveCoefficient = c.lNegativeCoefficient = strength;
    c.dwPositiveSaturation = c.dwNegativeSaturation = static_cast<DWORD>(strength);
    return c;
}

// The blocks of the three effects on both axes; none at all without `withEffects`.
std::vector<AxisCondition> ConditionsOf(const Forces& f, bool withEffects = true) {
    if (!withEffects) {
        return {};
    }
    return {
        {ConditionKind::Damper, 0, DI_FFNOMINALMAX, Block(f.damper, 0)},
        {ConditionKind::Damper, 1, DI_FFNOMINALMAX, Block(f.damper, 0)},
        {ConditionKind::Friction, 0, DI_FFNOMINALMAX, Block(f.friction, 0)},
        {ConditionKind::Friction, 1, DI_FFNOMINALMAX, Block(f.friction, 0)},
        {ConditionKind::Spring, 0, DI_FFNOMINALMAX, Block(f.spring, f.centreX)},
        {ConditionKind::Spring, 1, DI_FFNOMINALMAX, Block(f.spring, f.centreY)},
    };
}

StickMotion At(double x, double y, double vx = 0, double vy = 0) {
    return {{{x, vx}, {y, vy}}};
}

// Kinetic energy and the spring's potential, whose force stops growing one full deflection away
// from the centre, where it saturates.
double Energy(const StickMotion& m, const Forces& f) {
    const double k = FullForceAcceleration * f.spring / 10000.0;
    const double centre[2] = {f.centreX / 10000.0, f.centreY / 10000.0};
    double energy = 0;
    for (int axis = 0; axis < 2; ++axis) {
        const double stretch = std::abs(m.axis[axis].position - centre[axis]);
        energy += m.axis[axis].velocity * m.axis[axis].velocity / 2 +
                  (stretch <= 1 ? k * stretch * stretch / 2 : k * (stretch - 0.5));
    }
    return energy;
}

StickMotion Simulate(StickMotion m, const std::vector<AxisCondition>& conditions, double seconds,
                     double step = Step) {
    for (double t = 0; t < seconds - step / 2; t += step) {
        m = StepStick(m, conditions, step);
    }
    return m;
}

// The trim Quelna takes from a stick position it reads.
double TrimOf(LONG axisValue) {
    return axisValue / 65535.0 * 20000.0 - 10000.0;
}

// --- The motion -------------------------------------------------------------------------------

TEST(StickPhysics, SettlesAtTheSpringsCentre) {
    const struct {
        Forces forces;
        StickMotion start;
    } cases[] = {
        {{4500, 8000, 0}, At(0.8, -0.6)},
        {{4500, 8000, 0, 5000, 2500}, At(-1, -1)},
        {{10000, 1000, 0, -3000, 7000}, At(1, -1, 5, -5)},
        // Far from the centre the spring saturates and pulls with its full strength.
        {{4500, 8000, 0, -9000, 9000}, At(1, -1)},
        {{2000, 2000, 0, 10000, -10000}, At(-1, 1)},
        {{4500, 8000, 0, 2000, 1000}, At(0.2, 0.1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.forces) + ", from " + Describe(c.start));
        const StickMotion end = Simulate(c.start, ConditionsOf(c.forces), 30);
        const LONG centre[2] = {c.forces.centreX, c.forces.centreY};
        for (int axis = 0; axis < 2; ++axis) {
            EXPECT_NEAR(end.axis[axis].position, centre[axis] / 10000.0, 1e-3)
                << "axis " << axis << ": " << Describe(end);
            EXPECT_NEAR(end.axis[axis].velocity, 0, 1e-3) << "axis " << axis;
            // Trimmed there, the spring's centre would stay where it is.
            EXPECT_NEAR(TrimOf(AxisValue(end.axis[axis].position)), centre[axis], 10)
                << "axis " << axis;
        }
    }
}

TEST(StickPhysics, StandsStillWithoutForces) {
    const struct {
        Forces forces;
        bool withEffects;
        StickMotion start;
    } cases[] = {
        {{0, 0, 0}, false, At(0.5, -0.25)},
        {{0, 0, 0}, true, At(0.5, -0.25)},
        {{0, 0, 0, 8000, -8000}, true, At(-1, 1)},
        {{0, 0, 0, -2500, 0}, true, At(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.forces) + (c.withEffects ? "" : " (no effects)") + ", at " +
                     Describe(c.start));
        const std::vector<AxisCondition> conditions = ConditionsOf(c.forces, c.withEffects);
        const StickForce force = ForceOn(c.start, conditions);
        EXPECT_EQ(force.axis[0], 0);
        EXPECT_EQ(force.axis[1], 0);
        const StickMotion end = Simulate(c.start, conditions, 5);
        for (int axis = 0; axis < 2; ++axis) {
            EXPECT_EQ(end.axis[axis].position, c.start.axis[axis].position) << "axis " << axis;
            EXPECT_EQ(end.axis[axis].velocity, 0) << "axis " << axis;
        }
    }
}

// At full strength, with and without the forces that take energy away, and with long steps:
// the energy never grows, the stick stays on the pad, and an undamped spring keeps swinging.
TEST(StickPhysics, StableAtFullStrength) {
    const struct {
        Forces forces;
        StickMotion start;
        double step;
        bool keepsEnergy; // nothing takes energy away: no damper, friction or edge of the pad
    } cases[] = {
        {{10000, 0, 0}, At(-0.95, 0.5), Step, true},
        {{10000, 0, 0}, At(0.9, -0.9, 3, 3), Step, true},
        {{10000, 0, 0}, At(-0.95, 0.5), 0.05, true},
        {{10000, 0, 0, 9000, -9000}, At(-1, 1), Step, false},
        {{10000, 10000, 0}, At(-1, -1, -20, 20), Step, false},
        {{10000, 0, 10000}, At(1, -1), Step, false},
        {{10000, 10000, 10000, -10000, 10000}, At(1, -1), Step, false},
        {{10000, 10000, 10000}, At(1, -1), 0.25, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.forces) + ", from " + Describe(c.start) + ", steps of " +
                     std::to_string(c.step) + " s");
        const std::vector<AxisCondition> conditions = ConditionsOf(c.forces);
        const double start = Energy(c.start, c.forces);
        StickMotion m = c.start;
        double highest = start;
        double lowest = start;
        for (double t = 0; t < 20; t += c.step) {
            m = StepStick(m, conditions, c.step);
            const double energy = Energy(m, c.forces);
            highest = std::max(highest, energy);
            lowest = std::min(lowest, energy);
            ASSERT_LE(std::abs(m.axis[0].position), 1) << "at " << t << " s: " << Describe(m);
            ASSERT_LE(std::abs(m.axis[1].position), 1) << "at " << t << " s: " << Describe(m);
        }
        EXPECT_LE(highest, start * (1 + 1e-9)) << "the energy grew from " << start;
        if (c.keepsEnergy) {
            EXPECT_GE(lowest, start * (1 - 1e-9)) << "the energy fell from " << start;
        }
    }
}

TEST(StickPhysics, SlackSpringBarelyPulls) {
    const struct {
        LONG damper;
        double seconds;
    } cases[] = {{0, 0.2}, {8000, 0.2}, {0, 0.05}};
    for (const auto& c : cases) {
        SCOPED_TRACE("damper " + std::to_string(c.damper) + ", " + std::to_string(c.seconds) +
                     " s");
        const StickMotion start = At(0.8, -0.8);
        const StickMotion slack = Simulate(start, ConditionsOf({100, c.damper, 0}), c.seconds);
        const StickMotion full = Simulate(start, ConditionsOf({10000, c.damper, 0}), c.seconds);
        for (int axis = 0; axis < 2; ++axis) {
            const double from = start.axis[axis].position;
            const double slackPull = std::abs(from) - std::abs(slack.axis[axis].position);
            const double fullPull = std::abs(from - full.axis[axis].position);
            EXPECT_GT(slackPull, 0) << "axis " << axis << ": the slack spring does not pull";
            EXPECT_LT(slackPull, fullPull / 20)
                << "axis " << axis << ": slack " << Describe(slack) << ", full " << Describe(full);
        }
    }
}

// Coulomb friction: it stops the stick without swinging it back, and holds it where the spring
// is weaker.
TEST(StickPhysics, FrictionHoldsTheStick) {
    const struct {
        Forces forces;
        StickMotion start;
        bool moves;
        double reach; // how far from the centre the stick may stop
    } cases[] = {
        // Weaker than the friction, the spring never moves the stick.
        {{1000, 0, 5000}, At(0.5, -0.5), false, 0.5},
        // The spring moves it until it is within the friction's reach of the centre.
        {{4500, 0, 500}, At(0.8, -0.8), true, 500.0 / 4500},
        {{4500, 8000, 1000}, At(-1, 1), true, 1000.0 / 4500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.forces) + ", from " + Describe(c.start));
        const std::vector<AxisCondition> conditions = ConditionsOf(c.forces);
        const StickMotion stopped = Simulate(c.start, conditions, 10);
        const StickMotion later = Simulate(stopped, conditions, 5);
        for (int axis = 0; axis < 2; ++axis) {
            EXPECT_EQ(stopped.axis[axis].velocity, 0)
                << "axis " << axis << ": " << Describe(stopped);
            EXPECT_LE(std::abs(stopped.axis[axis].position), c.reach + 1e-9) << "axis " << axis;
            EXPECT_EQ(stopped.axis[axis].position != c.start.axis[axis].position, c.moves)
                << "axis " << axis;
            EXPECT_EQ(later.axis[axis].position, stopped.axis[axis].position) << "axis " << axis;
        }
    }
    // Thrown with friction alone, the stick slows down evenly and stops dead.
    const std::vector<AxisCondition> friction = ConditionsOf({0, 0, 5000});
    const double deceleration = FullForceAcceleration / 2;
    StickMotion m = At(-0.5, 0.5, 2, -2);
    for (int n = 0; n < 1000; ++n) {
        m = StepStick(m, friction, Step);
        ASSERT_GE(m.axis[0].velocity, 0) << "step " << n << ": " << Describe(m);
        ASSERT_LE(m.axis[1].velocity, 0) << "step " << n << ": " << Describe(m);
    }
    EXPECT_EQ(m.axis[0].velocity, 0);
    EXPECT_NEAR(m.axis[0].position, -0.5 + 2 * 2 / (2 * deceleration), 1e-3);
    EXPECT_NEAR(m.axis[1].position, 0.5 - 2 * 2 / (2 * deceleration), 1e-3);
}

TEST(StickPhysics, AxisValuesMatchTheTrim) {
    for (double position : {-1.0, -0.5, -0.0125, 0.0, 0.3, 1.0}) {
        SCOPED_TRACE("position " + std::to_string(position));
        const LONG value = AxisValue(position);
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 65535);
        EXPECT_NEAR(TrimOf(value), position * 10000, 0.5);
        EXPECT_NEAR(PositionOf(value), position, 2.0 / 65535);
    }
    EXPECT_EQ(AxisValue(-1.5), 0);
    EXPECT_EQ(AxisValue(2), 65535);
    const LONG centre = AxisValue(0);
    EXPECT_TRUE(centre == 32767 || centre == 32768) << centre;
}

// The shake follows the sine along its line, by the magnitude and the gain: a quarter period in,
// it is furthest out.
TEST(StickPhysics, ShakesAlongItsLineByTheMagnitude) {
    const struct {
        const char* name;
        StickShake shake;
        double seconds;
        double x;
        double y;
    } cases[] = {
        {"full, along Y, a quarter in", {{0, 1}, 10000, 10000, 100000}, 0.025, 0, FullShake},
        {"full, along Y, three quarters in", {{0, 1}, 10000, 10000, 100000}, 0.075, 0, -FullShake},
        {"full, along Y, half way", {{0, 1}, 10000, 10000, 100000}, 0.05, 0, 0},
        {"the next period", {{0, 1}, 10000, 10000, 100000}, 10.025, 0, FullShake},
        {"the shudder's 20 %, along X", {{1, 0}, 2000, 10000, 100000}, 0.025, 0.05, 0},
        {"at half gain", {{1, 0}, 2000, 5000, 100000}, 0.025, 0.025, 0},
        {"a magnitude past full", {{1, 0}, 20000, 10000, 100000}, 0.025, FullShake, 0},
        {"a longer period", {{0, -1}, 10000, 10000, 200000}, 0.05, 0, -FullShake},
        {"no period", {{0, 1}, 10000, 10000, 0}, 0.025, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StickOffset offset = ShakeAt(c.shake, c.seconds);
        EXPECT_NEAR(offset.axis[0], c.x, 1e-9);
        EXPECT_NEAR(offset.axis[1], c.y, 1e-9);
    }
}

// --- The world --------------------------------------------------------------------------------

class StickWorld : public testing::Test {
protected:
    void SetUp() override {
        fakedi::Reset();
    }
    void TearDown() override {
        for (IUnknown* object : made) {
            object->Release();
        }
    }
    // An empty world again, every object of the last one released.
    void Restart() {
        TearDown();
        made.clear();
        root = nullptr;
        fakedi::Reset();
    }

    IDirectInputDevice8W* OpenDevice(int k) {
        if (root == nullptr) {
            void* out = nullptr;
            EXPECT_EQ(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION,
                                         IID_IDirectInput8W, &out, nullptr),
                      DI_OK);
            root = static_cast<IDirectInput8W*>(out);
            made.insert(made.begin(), root);
        }
        IDirectInputDevice8W* device = nullptr;
        EXPECT_EQ(root->CreateDevice(fakedi::Device(k).guidInstance, &device, nullptr), DI_OK);
        made.insert(made.begin(), device);
        return device;
    }

    // A condition effect as Quelna creates and starts it.
    IDirectInputEffect* Play(IDirectInputDevice8W* device, REFGUID type, LONG strength,
                             LONG offsetX = 0, LONG offsetY = 0) {
        DICONDITION blocks[2] = {Block(strength, offsetX), Block(strength, offsetY)};
        DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
        LONG directions[2] = {};
        return Start(device, type,
                     ProgramEffect(DIEFF_CARTESIAN, 2, axes, directions, sizeof blocks, blocks));
    }

    // A sine of 20 % and 100 ms on these axes, in these coordinates, started.
    IDirectInputEffect* PlaySine(IDirectInputDevice8W* device, DWORD coordinates, DWORD axisCount,
                                 DWORD first, DWORD second, LONG direction0, LONG direction1) {
        DIPERIODIC periodic = {2000, 0, 0, 100000};
        DWORD axes[2] = {first, second};
        LONG directions[2] = {direction0, direction1};
        return Start(
            device, GUID_Sine,
            ProgramEffect(coordinates, axisCount, axes, directions, sizeof periodic, &periodic));
    }

    // Creates the effect and starts it once; released with the rest.
    IDirectInputEffect* Start(IDirectInputDevice8W* device, REFGUID type, DIEFFECT effect) {
        IDirectInputEffect* handle = nullptr;
        EXPECT_EQ(device->CreateEffect(type, &effect, &handle, nullptr), DI_OK);
        if (handle != nullptr) {
            handle->Start(1, 0);
            made.insert(made.begin(), handle);
        }
        return handle;
    }

    IDirectInput8W* root = nullptr;
    std::vector<IUnknown*> made; // released newest first
};

TEST_F(StickWorld, ListsItsTwoControllersOnce) {
    const StickDevices first = SetUpStickDevices();
    ASSERT_EQ(fakedi::world->deviceCount, 2);
    EXPECT_EQ(first.stick, 0);
    EXPECT_EQ(first.throttle, 1);
    const fakedi::DeviceScript& stick = fakedi::Device(first.stick);
    const fakedi::DeviceScript& throttle = fakedi::Device(first.throttle);
    EXPECT_STREQ(stick.instanceName, StickName);
    EXPECT_STREQ(throttle.instanceName, ThrottleName);
    EXPECT_FALSE(fakedi::core::IsZero(stick.guidFFDriver)) << "the stick has force feedback";
    EXPECT_TRUE(fakedi::core::IsZero(throttle.guidFFDriver)) << "the throttle has none";
    ASSERT_EQ(stick.axisCount, 2);
    EXPECT_TRUE(stick.actuator[0] && stick.actuator[1]);

    // Started again on the same world, the virtual stick takes the same rows.
    const StickDevices again = SetUpStickDevices();
    EXPECT_EQ(fakedi::world->deviceCount, 2);
    EXPECT_EQ(again.stick, first.stick);
    EXPECT_EQ(again.throttle, first.throttle);

    // A world that lists other controllers is not the virtual stick's.
    fakedi::Reset();
    fakedi::AddDevice(L"Stick", true, {true, true});
    const StickDevices other = SetUpStickDevices();
    EXPECT_EQ(other.stick, -1);
    EXPECT_EQ(other.throttle, -1);
    EXPECT_EQ(fakedi::world->deviceCount, 1);
}

TEST_F(StickWorld, ReportsTheInput) {
    const StickDevices devices = SetUpStickDevices();
    ReportInput(devices, {100, 65000, true, 27000, false});
    const DIJOYSTATE2& stick = fakedi::State(devices.stick);
    EXPECT_EQ(stick.lX, 100);
    EXPECT_EQ(stick.lY, 65000);
    EXPECT_EQ(stick.rgbButtons[0], 0x80);
    EXPECT_EQ(stick.rgdwPOV[0], 27000u);
    EXPECT_EQ(fakedi::State(devices.throttle).rgbButtons[0], 0);

    ReportInput(devices, {32768, 32768, false, HatCentred, true});
    EXPECT_EQ(stick.rgbButtons[0], 0);
    EXPECT_EQ(stick.rgdwPOV[0], HatCentred);
    EXPECT_EQ(fakedi::State(devices.throttle).rgbButtons[0], 0x80);
}

// Only the effects on the stick that exist and play count, with the parameters sent last.
TEST_F(StickWorld, ReadsTheEffectsThatPlay) {
    const StickDevices devices = SetUpStickDevices();
    const int other = fakedi::AddDevice(L"Other wheel", true, {true, true});
    IDirectInputDevice8W* stick = OpenDevice(devices.stick);
    IDirectInputDevice8W* wheel = OpenDevice(other);
    IDirectInputEffect* damper = Play(stick, GUID_Damper, 8000);
    IDirectInputEffect* friction = Play(stick, GUID_Friction, 3000);
    IDirectInputEffect* spring = Play(stick, GUID_Spring, 4500);
    Play(wheel, GUID_Spring, 10000, 5000, 5000);
    Play(stick, GUID_Inertia, 7000);

    // The spring sent again with a new centre, at slack strength.
    DICONDITION blocks[2] = {Block(100, 1250), Block(100, -3750)};
    DIEFFECT update{};
    update.dwSize = sizeof(DIEFFECT);
    update.cbTypeSpecificParams = sizeof blocks;
    update.lpvTypeSpecificParams = blocks;
    ASSERT_EQ(spring->SetParameters(&update, DIEP_TYPESPECIFICPARAMS | DIEP_START), DI_OK);
    // The friction stopped, the damper released.
    ASSERT_EQ(friction->Stop(), DI_OK);
    made.erase(std::find(made.begin(), made.end(), damper));
    EXPECT_EQ(damper->Release(), 0u);

    const struct {
        ConditionKind kind;
        int axis;
        LONG strength;
        LONG offset;
    } expected[] = {
        {ConditionKind::Spring, 0, 100, 1250},
        {ConditionKind::Spring, 1, 100, -3750},
    };
    const std::vector<AxisCondition> playing = PlayingConditions(devices.stick);
    ASSERT_EQ(playing.size(), std::size(expected));
    for (size_t i = 0; i < playing.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        EXPECT_EQ(playing[i].kind, expected[i].kind);
        EXPECT_EQ(playing[i].axis, expected[i].axis);
        EXPECT_EQ(playing[i].gain, DWORD{DI_FFNOMINALMAX});
        EXPECT_EQ(playing[i].condition.lPositiveCoefficient, expected[i].strength);
        EXPECT_EQ(playing[i].condition.lOffset, expected[i].offset);
    }

    // Started again, the friction counts again.
    ASSERT_EQ(friction->Start(1, 0), DI_OK);
    EXPECT_EQ(PlayingConditions(devices.stick).size(), 4u);

    // With the cable out nothing plays, though Quelna still holds its effects.
    fakedi::SetPlugged(devices.stick, false);
    EXPECT_TRUE(PlayingConditions(devices.stick).empty());
    fakedi::SetPlugged(devices.stick, true);
    EXPECT_EQ(PlayingConditions(devices.stick).size(), 4u);
}

// The sine that plays shakes along its axis, or along its direction between two axes.
TEST_F(StickWorld, ReadsTheSineThatPlays) {
    const DWORD X = DIJOFS_X, Y = DIJOFS_Y;
    const struct {
        const char* name;
        DWORD coordinates;
        DWORD axisCount;
        DWORD first;
        DWORD second;
        LONG direction[2];
        double along[2];
    } cases[] = {
        {"polar, along Y", DIEFF_POLAR, 2, X, Y, {0, 0}, {0, -1}},
        {"polar, along X", DIEFF_POLAR, 2, X, Y, {9000, 0}, {1, 0}},
        {"polar, axes listed Y first", DIEFF_POLAR, 2, Y, X, {9000, 0}, {0, 1}},
        {"one axis, on Y", DIEFF_CARTESIAN, 1, Y, 0, {0, 0}, {0, 1}},
        {"one axis, on X", DIEFF_CARTESIAN, 1, X, 0, {0, 0}, {1, 0}},
        {"Cartesian, along Y", DIEFF_CARTESIAN, 2, X, Y, {0, 1}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const StickDevices devices = SetUpStickDevices();
        IDirectInputDevice8W* stick = OpenDevice(devices.stick);
        EXPECT_FALSE(PlayingShake(devices.stick)) << "no sine yet";
        IDirectInputEffect* sine = PlaySine(stick, c.coordinates, c.axisCount, c.first, c.second,
                                            c.direction[0], c.direction[1]);
        ASSERT_NE(sine, nullptr);
        const std::optional<StickShake> shake = PlayingShake(devices.stick);
        ASSERT_TRUE(shake);
        EXPECT_NEAR(shake->along[0], c.along[0], 1e-9);
        EXPECT_NEAR(shake->along[1], c.along[1], 1e-9);
        EXPECT_EQ(shake->magnitude, 2000u);
        EXPECT_EQ(shake->gain, DWORD{DI_FFNOMINALMAX});
        EXPECT_EQ(shake->period, 100000u);
        ASSERT_EQ(sine->Stop(), DI_OK);
        EXPECT_FALSE(PlayingShake(devices.stick)) << "stopped";
    }

    // Turned, the sine shakes along its new direction; unplugged, the stick does not shake.
    Restart();
    const StickDevices devices = SetUpStickDevices();
    IDirectInputDevice8W* stick = OpenDevice(devices.stick);
    IDirectInputEffect* sine = PlaySine(stick, DIEFF_POLAR, 2, X, Y, 0, 0);
    ASSERT_NE(sine, nullptr);
    LONG turned[2] = {9000, 0};
    DIEFFECT turn{};
    turn.dwSize = sizeof(DIEFFECT);
    turn.dwFlags = DIEFF_POLAR;
    turn.cAxes = 2;
    turn.rglDirection = turned;
    ASSERT_EQ(sine->SetParameters(&turn, DIEP_DIRECTION | DIEP_START), DI_OK);
    ASSERT_TRUE(PlayingShake(devices.stick));
    EXPECT_NEAR(PlayingShake(devices.stick)->along[0], 1, 1e-9);
    fakedi::SetPlugged(devices.stick, false);
    EXPECT_FALSE(PlayingShake(devices.stick));
}

} // namespace
