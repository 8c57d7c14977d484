// The table of game controllers and the polling of one controller, against the DirectInput
// double's call log.
#include "call_table.h"
#include "fake_dinput.h"
#include "program_fixture.h"

#include "input/game_controllers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using fakedi::Method;
using fakedi::Target;

// Lets a table row name bare methods and still be compared with the log through CallsAre: the
// calls come out in list order, all on scripted device k. An empty list gives an empty vector,
// which is how the null device row of PollDeviceResults demands that no call was logged at all.
std::vector<ExpectedCall> OnDevice(int k, std::initializer_list<Method> methods) {
    std::vector<ExpectedCall> steps;
    for (Method method : methods) {
        steps.push_back({method, Target::Device(k)});
    }
    return steps;
}

// The scripted device behind an interface the program holds, found through the log.
int ScriptedIndexOf(IDirectInputDevice8W* device) {
    // The null check has to come before the Poll. Callers may therefore pass an empty ffDevice and
    // get -1, which no scripted device has as its index; -2 means the last logged call was not
    // made on a device.
    if (device == nullptr) {
        return -1;
    }
    // The Poll is made only for its log entry, whose self field names the object that received it.
    // It also lengthens the log, so a test that checks calls must copy or clear the log before or
    // after using this helper, as the tests below do.
    device->Poll();
    const fakedi::Call& call = fakedi::CallAt(fakedi::CallCount() - 1);
    return call.self.kind == fakedi::ObjectKind::Device ? call.self.device : -2;
}

// Edges are compared as text so that a failed EXPECT_STREQ prints names instead of numbers. A
// value outside the four enumerators falls through the switch to a string that equals no expected
// name, so a stray value fails the comparison.
const char* EdgeName(ButtonEdge edge) {
    switch (edge) {
    case Up:
        return "Up";
    case Held:
        return "Held";
    case Released:
        return "Released";
    case Claimed:
        return "Claimed";
    }
    return "(not an edge)";
}

TEST(GameControllers, EnumerationListsEveryControllerInOrder) {
    ResetProgramState();
    // With the terminating null this fills a MAX_PATH buffer exactly, which makes it the longest
    // name DIDEVICEINSTANCEW can carry in tszInstanceName.
    const std::wstring longName(MAX_PATH - 1, L'n');
    const int pad = fakedi::AddDevice(L"Pad", false, {false, false});
    const int stick = fakedi::AddDevice(L"Stick", true, {true, true});
    const int wheel = fakedi::AddDevice(longName.c_str(), false, {false});

    EXPECT_EQ(fakedi::HResultText(EnumerateGameControllers()), fakedi::HResultText(S_OK));

    // The log is copied here because the ScriptedIndexOf calls further down add Poll entries to
    // it.
    const std::vector<fakedi::Call> calls = fakedi::Calls();
    // One DirectInput8Create, one EnumDevices and one CreateDevice for each of the three
    // controllers. This must be an ASSERT, since the code below indexes the vector up to calls[4].
    ASSERT_EQ(calls.size(), 5u) << fakedi::DescribeLog();
    const fakedi::Call& create = calls[0];
    EXPECT_EQ(create.method, Method::DirectInput8Create) << fakedi::Describe(create);
    EXPECT_EQ(create.hinst, reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr)));
    EXPECT_EQ(create.version, 0x0800u);
    EXPECT_TRUE(IsEqualGUID(create.guid, IID_IDirectInput8W)) << fakedi::GuidText(create.guid);
    EXPECT_EQ(create.outer, 0u);
    const fakedi::Call& enumerate = calls[1];
    EXPECT_EQ(enumerate.method, Method::EnumDevices) << fakedi::Describe(enumerate);
    EXPECT_EQ(enumerate.self.kind, fakedi::ObjectKind::Root);
    EXPECT_EQ(enumerate.devClass, 4u) << "DI8DEVCLASS_GAMECTRL";
    EXPECT_EQ(enumerate.flags, 1u) << "DIEDFL_ATTACHEDONLY";
    EXPECT_EQ(enumerate.context, 0u);
    const int order[] = {pad, stick, wheel};
    for (int row = 0; row < 3; ++row) {
        // The first two entries are the creation of the root and the enumeration, so row 0 belongs
        // to calls[2].
        const fakedi::Call& device = calls[2 + row];
        SCOPED_TRACE("row " + std::to_string(row) + ": " + fakedi::Describe(device));
        EXPECT_EQ(device.method, Method::CreateDevice);
        EXPECT_EQ(device.self.kind, fakedi::ObjectKind::Root);
        // The instance GUID identifies one attached controller, while a product GUID would be
        // shared by two sticks of the same model.
        EXPECT_TRUE(IsEqualGUID(device.guid, fakedi::Device(order[row]).guidInstance));
        EXPECT_EQ(device.outer, 0u);
    }

    ASSERT_EQ(inputContext.deviceCount, 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const DeviceEntry& entry = inputContext.DeviceTable[row];
        EXPECT_EQ(ScriptedIndexOf(entry.device), order[row]);
        // Comparing the whole array, not just the string, means that the characters after the
        // terminator must match as well. For the wheel the terminator sits in the last element, so
        // a copy that is cut short by one character shows up here.
        EXPECT_EQ(
            std::memcmp(entry.name, fakedi::Device(order[row]).instanceName, sizeof entry.name), 0)
            << Narrow(entry.name);
    }
    // Row 3 is the first one past the count and must stay empty.
    EXPECT_EQ(inputContext.DeviceTable[3].device, nullptr);
    EXPECT_EQ(ScriptedIndexOf(inputContext.ffDevice), stick);

    // AllReleasedOnce can hold only after the program has let go of its objects, so the release
    // comes first.
    ReleaseDevices();
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
}

TEST(GameControllers, ControllerThatCannotBeCreatedTakesNoRow) {
    ResetProgramState();
    const int first = fakedi::AddDevice(L"First", false, {});
    const int refused = fakedi::AddDevice(L"Refused", true, {});
    const int empty = fakedi::AddDevice(L"Empty", true, {});
    const int last = fakedi::AddDevice(L"Last", false, {});
    fakedi::Queue(Method::CreateDevice, Target::Device(refused), DIERR_DEVICENOTREG);
    // Unlike the refusal above, this script carries no failure code: creation just hands back no
    // object. The row must therefore depend on the pointer as well as on the HRESULT.
    fakedi::QueueNoObject(Method::CreateDevice, Target::Device(empty));

    EXPECT_EQ(fakedi::HResultText(EnumerateGameControllers()), fakedi::HResultText(S_OK));

    EXPECT_EQ(fakedi::Calls(Method::CreateDevice).size(), 4u) << "every controller is tried";
    // The table has no gaps. Of four controllers the second and third drop out, so the fourth,
    // "Last", moves up to row 1 and row 2 stays empty.
    ASSERT_EQ(inputContext.deviceCount, 2);
    EXPECT_EQ(ScriptedIndexOf(inputContext.DeviceTable[0].device), first);
    EXPECT_EQ(ScriptedIndexOf(inputContext.DeviceTable[1].device), last);
    EXPECT_STREQ(inputContext.DeviceTable[1].name, L"Last");
    EXPECT_EQ(inputContext.DeviceTable[2].device, nullptr);
    EXPECT_EQ(inputContext.ffDevice, nullptr) << "neither force-feedback controller was listed";

    ReleaseDevices();
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
}

TEST(GameControllers, ForceFeedbackDeviceIsTheLastListedWithADriver) {
    // Only Data1 is zero here, so a comparison of the whole GUID would take it for a driver. The
    // expected rows below show that the first field alone decides.
    const GUID noFirstField = {0, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    const GUID onlyFirstField = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    const GUID none{};
    struct Case {
        const char* name;
        std::vector<GUID> drivers;
        int ffRow; // -1: none
    } cases[] = {
        {"one, then a plain one", {onlyFirstField, none}, 0},
        {"two", {onlyFirstField, noFirstField, onlyFirstField}, 2},
        {"driver with a zero first field only", {none, noFirstField}, -1},
        {"the later one wins", {onlyFirstField, none, onlyFirstField, noFirstField, none}, 2},
    };
    // In the last case rows 0 and 2 have a driver with a nonzero first field, row 1 has none and
    // row 3 has a zero first field. ffDevice is set at row 0, replaced at row 2 and left alone at
    // row 3, which gives 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        for (const GUID& driver : c.drivers) {
            fakedi::AddDevice(L"Controller", driver, {true, true});
        }
        EnumerateGameControllers();
        // This must hold before DeviceTable is indexed with ffRow, and it also shows that plain
        // controllers are listed along with the others.
        ASSERT_EQ(inputContext.deviceCount, static_cast<int>(c.drivers.size()));
        if (c.ffRow < 0) {
            EXPECT_EQ(inputContext.ffDevice, nullptr);
        } else {
            // Google Test evaluates the streamed message only on failure, so the Poll inside
            // ScriptedIndexOf is not made when the pointers match.
            EXPECT_EQ(inputContext.ffDevice, inputContext.DeviceTable[c.ffRow].device)
                << "ffDevice is device " << ScriptedIndexOf(inputContext.ffDevice);
        }
    }
}

TEST(GameControllers, ListsAtMost32Controllers) {
    ResetProgramState();
    // One controller more than the table holds. Only index 32, the last, has a force-feedback
    // driver, so a null ffDevice afterwards shows that the callback did not take the driver of a
    // controller it did not list.
    for (int k = 0; k < 33; ++k) {
        const std::wstring name = L"Stick " + std::to_wstring(k);
        fakedi::AddDevice(name.c_str(), k == 32, {true, true});
    }

    EXPECT_EQ(fakedi::HResultText(EnumerateGameControllers()), fakedi::HResultText(S_OK));

    const std::vector<fakedi::Call> created = fakedi::Calls(Method::CreateDevice);
    ASSERT_EQ(created.size(), 32u) << "the 33rd controller must not be created";
    EXPECT_TRUE(IsEqualGUID(created.back().guid, fakedi::Device(31).guidInstance))
        << fakedi::Describe(created.back());
    ASSERT_EQ(inputContext.deviceCount, 32);
    EXPECT_STREQ(inputContext.DeviceTable[31].name, L"Stick 31");
    EXPECT_EQ(ScriptedIndexOf(inputContext.DeviceTable[31].device), 31);
    EXPECT_EQ(inputContext.ffDevice, nullptr) << "the only force-feedback one was the 33rd";

    // Called once more with the table full, the callback stops without creating anything.
    fakedi::ClearLog();
    // The callback is called directly, because the enumeration has already ended. The instance
    // carries the driver GUID of the 33rd controller, so a callback that set ffDevice before
    // looking at the count would be caught below.
    DIDEVICEINSTANCEW instance{};
    instance.dwSize = sizeof instance;
    instance.guidInstance = fakedi::Device(32).guidInstance;
    instance.guidFFDriver = fakedi::Device(32).guidFFDriver;
    EXPECT_EQ(EnumJoysticksCallback(&instance, nullptr), DIENUM_STOP);
    EXPECT_EQ(fakedi::CallCount(), 0u) << fakedi::DescribeLog();
    EXPECT_EQ(inputContext.deviceCount, 32);
    EXPECT_EQ(inputContext.ffDevice, nullptr);

    ReleaseDevices();
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
}

TEST(GameControllers, FailedCreationListsNothing) {
    // A row scripts one failing call on the root object or its creation and lists the calls that
    // may be made up to that point. The queued field is read only when noObject is false; result
    // is what EnumerateGameControllers must return, which for a creation that gives no object is
    // E_FAIL despite the DI_OK.
    struct Case {
        const char* name;
        Method method;
        bool noObject;
        HRESULT queued;
        HRESULT result;
        std::vector<Method> calls;
        bool rootKept;
    } cases[] = {
        {"DirectInput8Create fails",
         Method::DirectInput8Create,
         false,
         DIERR_OUTOFMEMORY,
         DIERR_OUTOFMEMORY,
         {Method::DirectInput8Create},
         false},
        {"DirectInput8Create gives no object",
         Method::DirectInput8Create,
         true,
         DI_OK,
         E_FAIL,
         {Method::DirectInput8Create},
         false},
        {"EnumDevices fails",
         Method::EnumDevices,
         false,
         DIERR_INVALIDPARAM,
         DIERR_INVALIDPARAM,
         {Method::DirectInput8Create, Method::EnumDevices},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        // A working stick is present in all three cases, so an empty table comes from the scripted
        // failure and not from a lack of controllers.
        fakedi::AddDevice(L"Stick", true, {true, true});
        if (c.noObject) {
            fakedi::QueueNoObject(c.method, Target::Root());
        } else {
            fakedi::Queue(c.method, Target::Root(), c.queued);
        }

        EXPECT_EQ(fakedi::HResultText(EnumerateGameControllers()), fakedi::HResultText(c.result));

        const std::vector<fakedi::Call> calls = fakedi::Calls();
        ASSERT_EQ(calls.size(), c.calls.size()) << fakedi::DescribeLog();
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].method, c.calls[i]) << fakedi::Describe(calls[i]);
        }
        EXPECT_EQ(inputContext.deviceCount, 0);
        EXPECT_EQ(inputContext.DeviceTable[0].device, nullptr);
        EXPECT_EQ(inputContext.ffDevice, nullptr);
        // A failed enumeration leaves the root interface in inputContext, so the caller still has
        // to run ReleaseDevices. When creation failed there is nothing to keep.
        EXPECT_EQ(inputContext.directInput != nullptr, c.rootKept);

        // This runs in all three cases, so ReleaseDevices must also cope with a context that has
        // no root and no devices.
        ReleaseDevices();
        std::string why;
        EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
    }
}

TEST(GameControllers, SetUpDevicesGivesEachTheJoystickFormatAndBackgroundAccess) {
    // The stick keeps its forces to itself; the others are only read, and shared.
    ResetProgramState();
    // Only "Stick" begins with S, so device 1 is the one with force feedback.
    for (const wchar_t* name : {L"Pad", L"Stick", L"Throttle"}) {
        fakedi::AddDevice(name, name[0] == L'S', {true, true});
    }
    EnumerateGameControllers();
    // A device that refuses stays listed and the others are still set up.
    fakedi::Queue(Method::SetDataFormat, Target::Device(0), DIERR_ACQUIRED);
    // The two refusals hit different steps on different devices: device 0 rejects the data format
    // and device 1 the cooperative level. Neither may cut the sequence short.
    fakedi::Queue(Method::SetCooperativeLevel, Target::Device(1), E_HANDLE);
    fakedi::ClearLog();
    // The value is arbitrary and serves only to be recognised in the log.
    const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10020));

    SetUpDevices(window);

    std::vector<ExpectedCall> expected;
    // Format and then access level, device by device in table order. Device 0 gets its
    // SetCooperativeLevel although its SetDataFormat was refused, and device 2 gets both although
    // device 1 failed.
    for (int k = 0; k < 3; ++k) {
        expected.push_back({Method::SetDataFormat, Target::Device(k)});
        expected.push_back({Method::SetCooperativeLevel, Target::Device(k)});
    }
    EXPECT_TRUE(CallsAre(fakedi::Calls(), expected));
    for (const fakedi::Call& call : fakedi::Calls()) {
        SCOPED_TRACE(fakedi::Describe(call));
        if (call.method == Method::SetDataFormat) {
            EXPECT_EQ(call.dataFormat, reinterpret_cast<uintptr_t>(&c_dfDIJoystick2));
        } else {
            EXPECT_EQ(call.hwnd, reinterpret_cast<uintptr_t>(window));
            // DirectInput plays force-feedback effects only on a device acquired exclusively,
            // hence the different flag for the stick: 1 | 8 gives 9, while the shared devices get
            // 2 | 8, which is 0xA.
            if (call.self.device == 1) {
                EXPECT_EQ(call.flags, 9u) << "DISCL_EXCLUSIVE | DISCL_BACKGROUND";
            } else {
                EXPECT_EQ(call.flags, 0xAu) << "DISCL_NONEXCLUSIVE | DISCL_BACKGROUND";
            }
        }
    }
    EXPECT_EQ(inputContext.deviceCount, 3);
}

TEST(GameControllers, SetUpForceFeedbackDeviceSwitchesCentringOffAndCountsActuators) {
    // The axisCount column shows both the limit and the order of steps. Three actuators give 2, so
    // counting stops at two. A fatal SetProperty error leaves the 7 in place because the function
    // returns before touching the counter, while a failing EnumObjects leaves 0 because the
    // counter is cleared before the enumeration starts.
    struct Case {
        const char* name;
        std::initializer_list<bool> actuators;
        Method failing; // Method::Count: nothing fails
        HRESULT queued;
        HRESULT result;
        std::vector<Method> calls;
        DWORD axisCount; // starts at 7
    } cases[] = {
        {"three actuators",
         {true, true, true},
         Method::Count,
         S_OK,
         S_OK,
         {Method::SetProperty, Method::EnumObjects},
         2},
        {"one actuator among three axes",
         {false, true, false},
         Method::Count,
         S_OK,
         S_OK,
         {Method::SetProperty, Method::EnumObjects},
         1},
        {"no actuator",
         {false, false},
         Method::Count,
         S_OK,
         S_OK,
         {Method::SetProperty, Method::EnumObjects},
         0},
        // A stick without centring of its own has none to switch off.
        {"no autocentre: DIERR_UNSUPPORTED",
         {true, true},
         Method::SetProperty,
         DIERR_UNSUPPORTED,
         S_OK,
         {Method::SetProperty, Method::EnumObjects},
         2},
        {"no autocentre: E_NOTIMPL",
         {true, false},
         Method::SetProperty,
         E_NOTIMPL,
         S_OK,
         {Method::SetProperty, Method::EnumObjects},
         1},
        {"SetProperty fails otherwise: DIERR_INPUTLOST",
         {true, true},
         Method::SetProperty,
         DIERR_INPUTLOST,
         DIERR_INPUTLOST,
         {Method::SetProperty},
         7},
        {"SetProperty fails otherwise: DIERR_INVALIDPARAM",
         {true, true},
         Method::SetProperty,
         DIERR_INVALIDPARAM,
         DIERR_INVALIDPARAM,
         {Method::SetProperty},
         7},
        {"EnumObjects fails",
         {true, true},
         Method::EnumObjects,
         DIERR_NOTINITIALIZED,
         DIERR_NOTINITIALIZED,
         {Method::SetProperty, Method::EnumObjects},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        const int stick = fakedi::AddDevice(L"Stick", true, c.actuators);
        EnumerateGameControllers();
        // Method::Count stands for no method here, so nothing is queued and the calls take their
        // normal course.
        if (c.failing != Method::Count) {
            fakedi::Queue(c.failing, Target::Device(stick), c.queued);
        }
        // A nonzero start value tells a counter that was cleared from one that was never touched;
        // starting at 0 would make the two look alike.
        inputContext.ffAxisCount = 7;
        fakedi::ClearLog();

        EXPECT_EQ(fakedi::HResultText(SetUpForceFeedbackDevice()), fakedi::HResultText(c.result));

        std::vector<ExpectedCall> expected;
        for (Method method : c.calls) {
            expected.push_back({method, Target::Device(stick)});
        }
        EXPECT_TRUE(CallsAre(fakedi::Calls(), expected));
        EXPECT_EQ(inputContext.ffAxisCount, c.axisCount);
        // SetProperty is attempted exactly once in all the cases, even where it fails, so the
        // checks on its arguments apply to them all.
        const std::vector<fakedi::Call> property = fakedi::Calls(Method::SetProperty);
        ASSERT_EQ(property.size(), 1u);
        const fakedi::Call& set = property[0];
        SCOPED_TRACE(fakedi::Describe(set));
        EXPECT_EQ(set.property, 9u) << "DIPROP_AUTOCENTER";
        ASSERT_TRUE(set.hasPropHeader);
        // The size of a DIPROPDWORD: a 16-byte DIPROPHEADER followed by one 4-byte value.
        // DirectInput rejects the call when either size is wrong. With DIPH_DEVICE the property
        // concerns the whole device, and dwObj must be 0.
        EXPECT_EQ(set.propHeader.dwSize, 20u);
        EXPECT_EQ(set.propHeader.dwHeaderSize, 16u);
        EXPECT_EQ(set.propHeader.dwObj, 0u);
        EXPECT_EQ(set.propHeader.dwHow, 0u) << "DIPH_DEVICE";
        ASSERT_TRUE(set.hasPropDword);
        EXPECT_EQ(set.propDword, 0u) << "DIPROPAUTOCENTER_OFF";
        // The loop body does not run in the cases where SetProperty ended the set-up, since no
        // EnumObjects call was logged there.
        for (const fakedi::Call& objects : fakedi::Calls(Method::EnumObjects)) {
            EXPECT_EQ(objects.flags, 3u) << "DIDFT_AXIS";
            // The enumeration receives the address of the counter as its context, so the axis
            // callback counts straight into inputContext.
            EXPECT_EQ(objects.context, reinterpret_cast<uintptr_t>(&inputContext.ffAxisCount));
        }
    }
}

// With one actuator a counter that was not cleared would read 2 after the second round, still
// within the limit of two, so this case can expose the mistake where a two-actuator stick could
// not.
TEST(GameControllers, SecondSetUpCountsAfresh) {
    ResetProgramState();
    fakedi::AddDevice(L"Stick", true, {true, false});
    EnumerateGameControllers();
    for (int setUp = 1; setUp <= 2; ++setUp) {
        SCOPED_TRACE("set-up " + std::to_string(setUp));
        EXPECT_EQ(SetUpForceFeedbackDevice(), S_OK);
        EXPECT_EQ(inputContext.ffAxisCount, 1u);
    }
}

TEST(GameControllers, PollDeviceResults) {
    // One scripted answer, given for the next `times` calls of the method on the stick. After that
    // the method behaves normally again.
    struct Scripted {
        Method method;
        HRESULT result;
        int times;
    };
    // Read means that both lastState and the edges moved on. NothingRead means that both kept the
    // values of the first read. ReadFailed means that the edges were kept, while the content of
    // lastState is left unchecked.
    enum Outcome { Read, NothingRead, ReadFailed };
    struct Case {
        const char* name;
        bool nullDevice;
        std::vector<Scripted> queued;
        HRESULT result;
        std::initializer_list<Method> calls;
        Outcome outcome;
    };
    const Method P = Method::Poll, A = Method::Acquire, G = Method::GetDeviceState;
    // PollDevice tries Acquire at most five times while the input stays lost: four losses and a
    // success still lead to a read, and a fifth loss is returned as the result. Other answers end
    // the tries at once. Poll is not repeated after acquiring, and a plain E_FAIL from Acquire
    // does not prevent the read.
    const Case cases[] = {
        {"null device", true, {}, S_FALSE, {}, NothingRead},
        {"Poll succeeds", false, {}, S_OK, {P, G}, Read},
        {"Poll gives a success code", false, {{P, DI_NOEFFECT, 1}}, S_OK, {P, G}, Read},
        {"input lost twice, then acquired",
         false,
         {{P, DIERR_NOTACQUIRED, 1}, {A, DIERR_INPUTLOST, 2}},
         S_OK,
         {P, A, A, A, G},
         Read},
        {"input lost four times, acquired at the last try",
         false,
         {{P, DIERR_NOTACQUIRED, 1}, {A, DIERR_INPUTLOST, 4}},
         S_OK,
         {P, A, A, A, A, A, G},
         Read},
        {"input lost for good",
         false,
         {{P, DIERR_NOTACQUIRED, 1}, {A, DIERR_INPUTLOST, fakedi::Forever}},
         DIERR_INPUTLOST,
         {P, A, A, A, A, A},
         NothingRead},
        {"another application has priority",
         false,
         {{P, DIERR_INPUTLOST, 1}, {A, DIERR_OTHERAPPHASPRIO, 1}},
         S_FALSE,
         {P, A},
         NothingRead},
        {"not initialized",
         false,
         {{P, DIERR_NOTACQUIRED, 1}, {A, DIERR_NOTINITIALIZED, 1}},
         E_FAIL,
         {P, A},
         NothingRead},
        {"invalid parameter",
         false,
         {{P, DIERR_NOTACQUIRED, 1}, {A, DIERR_INVALIDPARAM, 1}},
         E_FAIL,
         {P, A},
         NothingRead},
        {"other Acquire failure",
         false,
         {{P, DIERR_NOTACQUIRED, 1}, {A, E_FAIL, 1}},
         S_OK,
         {P, A, G},
         Read},
        {"GetDeviceState fails",
         false,
         {{G, DIERR_NOTACQUIRED, 1}},
         DIERR_NOTACQUIRED,
         {P, G},
         ReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        const int stick = fakedi::AddDevice(L"Stick", true, {true, true});
        EnumerateGameControllers();
        // A first read leaves lX 111 and button 0 held.
        fakedi::State(stick).lX = 111;
        fakedi::State(stick).rgbButtons[0] = 0x80;
        ASSERT_EQ(PollDevice(inputContext.DeviceTable[0].device), S_OK);
        // Now the state differs from the first read in three places. A completed read must turn
        // button 0 from Held to Released and button 1 from Up to Held; without one they stay Held
        // and Up, and lX stays 111.
        fakedi::State(stick).lX = 4242;
        fakedi::State(stick).rgbButtons[0] = 0;
        fakedi::State(stick).rgbButtons[1] = 0x80;
        // The answers are queued only after the first read, which would otherwise use them up.
        for (const Scripted& s : c.queued) {
            fakedi::Queue(s.method, Target::Device(stick), s.result, s.times);
        }
        // Enumeration and the first read are dropped from the log, so the expected calls cover
        // just the poll under test.
        fakedi::ClearLog();

        const HRESULT result =
            PollDevice(c.nullDevice ? nullptr : inputContext.DeviceTable[0].device);

        EXPECT_EQ(fakedi::HResultText(result), fakedi::HResultText(c.result));
        EXPECT_TRUE(CallsAre(fakedi::Calls(), OnDevice(stick, c.calls)));
        for (const fakedi::Call& read : fakedi::Calls(Method::GetDeviceState)) {
            EXPECT_EQ(read.size, 272u) << "sizeof(DIJOYSTATE2)";
        }
        const ButtonEdge* edges = inputContext.buttonEdges[0];
        if (c.outcome == Read) {
            EXPECT_EQ(inputContext.lastState.lX, 4242);
            EXPECT_STREQ(EdgeName(edges[0]), "Released");
            EXPECT_STREQ(EdgeName(edges[1]), "Held");
        } else {
            if (c.outcome == NothingRead) {
                EXPECT_EQ(inputContext.lastState.lX, 111);
            }
            EXPECT_STREQ(EdgeName(edges[0]), "Held");
            EXPECT_STREQ(EdgeName(edges[1]), "Up");
        }
    }
}

TEST(ButtonEdges, OnlyExactly0x80IsPressed) {
    ResetProgramState();
    const int stick = fakedi::AddDevice(L"Stick", true, {true, true});
    EnumerateGameControllers();
    IDirectInputDevice8W* device = inputContext.DeviceTable[0].device;
    // Testing only the high bit would also accept 0xFF, 0x81 and 0xC0, and testing for nonzero
    // would accept all six. Just the first value may count as pressed.
    const BYTE values[] = {0x80, 0xFF, 0x81, 0x7F, 0x01, 0xC0};
    // Once while nothing was pressed before, once after every button was held.
    struct Round {
        // The byte all tracked buttons hold in the preceding poll, which decides how a value that
        // is not a press must read: Up after 0x00, Released after 0x80.
        BYTE before;
        const char* notPressed;
    } rounds[] = {{0x00, "Up"}, {0x80, "Released"}};
    for (const Round& round : rounds) {
        SCOPED_TRACE(std::string("before: ") + (round.before ? "held" : "up"));
        // This poll sets the starting edges for the round. The second round needs it because the
        // first one left only button 0 held.
        std::memset(fakedi::State(stick).rgbButtons, round.before, TrackedButtons);
        ASSERT_EQ(PollDevice(device), S_OK);
        // Button i gets value i, so one poll checks all six values side by side.
        for (size_t i = 0; i < std::size(values); ++i) {
            fakedi::State(stick).rgbButtons[i] = values[i];
        }
        ASSERT_EQ(PollDevice(device), S_OK);
        for (size_t i = 0; i < std::size(values); ++i) {
            SCOPED_TRACE(testing::Message()
                         << "button " << i << " at 0x" << std::hex << int(values[i]));
            EXPECT_STREQ(EdgeName(inputContext.buttonEdges[0][i]),
                         values[i] == 0x80 ? "Held" : round.notPressed);
        }
    }
}

TEST(ButtonEdges, FollowThePressesOfOneButton) {
    // Entry n of edges is the edge expected after poll n, so both lists must have the same length.
    // In the claimed case two held polls keep Claimed, letting go gives Up without passing through
    // Released, and only the next press counts as Held.
    struct Case {
        const char* name;
        ButtonEdge start;
        std::vector<bool> pressed;
        std::vector<const char*> edges;
    } cases[] = {
        {"pressed three times, then not twice",
         Up,
         {true, true, true, false, false},
         {"Held", "Held", "Held", "Released", "Up"}},
        {"pressed, not, pressed", Up, {true, false, true}, {"Held", "Released", "Held"}},
        {"never pressed", Up, {false, false}, {"Up", "Up"}},
        // Pressed to pick it as the trim button: its release is no release of the trimmer's.
        {"claimed, held, let go, pressed again",
         Claimed,
         {true, true, false, true},
         {"Claimed", "Claimed", "Up", "Held"}},
    };
    // The first and the last tracked button.
    for (int button : {0, 31}) {
        // Both ends of the tracked range are tried, so a loop over the buttons that starts late or
        // stops early fails.
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", button " << button);
            ResetProgramState();
            const int stick = fakedi::AddDevice(L"Stick", true, {true, true});
            EnumerateGameControllers();
            // The starting edge is written straight into the row, since polling alone does not
            // lead to Claimed in these tests. It must come after ResetProgramState and before the
            // first poll.
            inputContext.buttonEdges[0][button] = c.start;
            for (size_t poll = 0; poll < c.pressed.size(); ++poll) {
                fakedi::State(stick).rgbButtons[button] = c.pressed[poll] ? 0x80 : 0x00;
                ASSERT_EQ(PollDevice(inputContext.DeviceTable[0].device), S_OK);
                EXPECT_STREQ(EdgeName(inputContext.buttonEdges[0][button]), c.edges[poll])
                    << "poll " << poll + 1;
            }
        }
    }
}

TEST(ButtonEdges, AreKeptPerTableRow) {
    ResetProgramState();
    const int pad = fakedi::AddDevice(L"Pad", false, {false, false});
    const int stick = fakedi::AddDevice(L"Stick", true, {true, true});
    EnumerateGameControllers();
    // Both controllers change their buttons, but only the row named here is polled, and the other
    // row must keep its edge. In poll 5 the pad's button is up, yet its edge remains Released
    // because row 1 is read; poll 6 reads row 0 and moves it to Up, while the stick stays at
    // Released.
    struct Poll {
        int row;
        BYTE padButton0;
        BYTE stickButton0;
        const char* padEdge;
        const char* stickEdge;
    } polls[] = {
        {0, 0x80, 0x00, "Held", "Up"},           {1, 0x80, 0x00, "Held", "Up"},
        {1, 0x80, 0x80, "Held", "Held"},         {0, 0x00, 0x80, "Released", "Held"},
        {1, 0x00, 0x00, "Released", "Released"}, {0, 0x00, 0x00, "Up", "Released"},
    };
    for (size_t i = 0; i < std::size(polls); ++i) {
        const Poll& p = polls[i];
        SCOPED_TRACE(testing::Message() << "poll " << i + 1 << " of row " << p.row);
        fakedi::State(pad).rgbButtons[0] = p.padButton0;
        fakedi::State(stick).rgbButtons[0] = p.stickButton0;
        ASSERT_EQ(PollDevice(inputContext.DeviceTable[p.row].device), S_OK);
        EXPECT_STREQ(EdgeName(inputContext.buttonEdges[0][0]), p.padEdge);
        EXPECT_STREQ(EdgeName(inputContext.buttonEdges[1][0]), p.stickEdge);
    }

    // Buttons past the 32nd are not tracked, and reach no other row.
    fakedi::State(pad).rgbButtons[32] = 0x80;
    // With 32 edges to a row, writing index 32 of row 0 would land on button 0 of row 1 and turn
    // its Released into Held.
    ASSERT_EQ(PollDevice(inputContext.DeviceTable[0].device), S_OK);
    EXPECT_STREQ(EdgeName(inputContext.buttonEdges[1][0]), "Released");
}

TEST(ButtonEdges, HeldButtonReadsReleasedAfterReinitialization) {
    ResetProgramState();
    const int stick = fakedi::AddDevice(L"Stick", true, {true, true});
    EnumerateGameControllers();
    fakedi::State(stick).rgbButtons[5] = 0x80;
    ASSERT_EQ(PollDevice(inputContext.DeviceTable[0].device), S_OK);

    // Releasing and enumerating again must leave buttonEdges alone. Button 5 is still recorded as
    // Held from the old device object, so the first poll of the new one reports the release that
    // happened in between.
    ReleaseDevices();
    ASSERT_EQ(EnumerateGameControllers(), S_OK);
    ASSERT_EQ(inputContext.deviceCount, 1);
    fakedi::State(stick).rgbButtons[5] = 0x00;
    fakedi::ClearLog();
    ASSERT_EQ(PollDevice(inputContext.DeviceTable[0].device), S_OK);

    // Poll and GetDeviceState, with no Acquire between them. The count also makes it valid to look
    // at entry 0 below.
    ASSERT_EQ(fakedi::CallCount(), 2u) << fakedi::DescribeLog();
    // Instances are numbered from 0, so 1 is the second object created for the same scripted
    // stick.
    EXPECT_EQ(fakedi::CallAt(0).self.instance, 1) << "the poll must reach the new device object";
    EXPECT_STREQ(EdgeName(inputContext.buttonEdges[0][5]), "Released");
}

TEST(GameControllers, AcquireUnacquireAndReleaseVisitEveryRowInOrder) {
    ResetProgramState();
    for (const wchar_t* name : {L"Pad", L"Stick", L"Throttle"}) {
        fakedi::AddDevice(name, name[0] == L'S', {true, true});
    }
    EnumerateGameControllers();
    SetUpForceFeedbackDevice();
    fakedi::State(1).lX = 777;
    fakedi::State(1).rgbButtons[2] = 0x80;
    // The stick is row 1, so this poll records lX 777 in lastState and Held for button 2 in
    // buttonEdges[1]. Both are looked for again after the release.
    PollDevice(inputContext.ffDevice);
    // A device that refuses does not stop the others.
    fakedi::Queue(Method::Acquire, Target::Device(0), DIERR_OTHERAPPHASPRIO);
    fakedi::Queue(Method::Unacquire, Target::Device(1), DIERR_INPUTLOST);

    struct Operation {
        const char* name;
        void (*run)();
        Method method;
    } operations[] = {
        {"AcquireAllDevices", AcquireAllDevices, Method::Acquire},
        {"UnacquireAllDevices", UnacquireAllDevices, Method::Unacquire},
        {"ReleaseDevices", ReleaseDevices, Method::Release},
    };
    // The operations run in table order on the same devices, and ReleaseDevices has to be last
    // because it empties the table the other two walk through.
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        fakedi::ClearLog();
        operation.run();
        std::vector<ExpectedCall> expected;
        for (int k = 0; k < 3; ++k) {
            expected.push_back({operation.method, Target::Device(k)});
        }
        // The root interface goes after the devices that were created from it.
        if (operation.method == Method::Release) {
            expected.push_back({Method::Release, Target::Root()});
        }
        EXPECT_TRUE(CallsAre(fakedi::Calls(), expected));
    }

    EXPECT_EQ(inputContext.deviceCount, 0);
    EXPECT_EQ(inputContext.ffDevice, nullptr);
    EXPECT_EQ(inputContext.directInput, nullptr);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(inputContext.DeviceTable[row].device, nullptr) << "row " << row;
    }
    // Release clears the interface pointers and the count but keeps the rest: names, the last
    // state, the edges and the axis count. The edges are what
    // HeldButtonReadsReleasedAfterReinitialization relies on.
    EXPECT_STREQ(inputContext.DeviceTable[0].name, L"Pad");
    EXPECT_STREQ(inputContext.DeviceTable[2].name, L"Throttle");
    EXPECT_EQ(inputContext.lastState.lX, 777);
    EXPECT_STREQ(EdgeName(inputContext.buttonEdges[1][2]), "Held");
    EXPECT_EQ(inputContext.ffAxisCount, 2u);

    // Nothing is left to release a second time.
    fakedi::ClearLog();
    // A second call finds a count of 0 and null pointers, so it must make no calls. Releasing an
    // interface again would break its reference count.
    ReleaseDevices();
    EXPECT_EQ(fakedi::CallCount(), 0u) << fakedi::DescribeLog();
    std::string why;
    EXPECT_TRUE(fakedi::AllReleasedOnce(&why)) << why;
    // The order over the whole test: the devices by row, then the root.
    EXPECT_EQ(fakedi::Describe(fakedi::ReleaseOrder()), "device 0, device 1, device 2, root");
}

} // namespace
