/*
 * Drives the virtual devices by rewriting their input files, and judges the program by polling the
 * logs of what the devices were sent. A fixture first waits for both devices and checks that
 * DirectInput lists them, then StartProgram writes the settings and launches the program. A test
 * notes the log's length before it acts and passes that as `from`, so that earlier reports cannot
 * satisfy a wait. StartReports and UnacquireReports give the texts such a wait's result is
 * compared with.
 */
#include "hid_program.h"

#include "settings/settings_file.h"

#include <dinput.h>

#include <algorithm>
#include <cstring>

std::vector<std::wstring> HidProgram::controllers;
std::wstring HidProgram::hidFolder;

HidInput::HidInput(HidDevice device) : path_(FactsOf(device).inputFile) {
    Reset();
}

void HidInput::SetAxes(uint16_t x, uint16_t y) {
    input_.x = x;
    input_.y = y;
    Write();
}

// The sign is tested before the division, because -1 / 4500 is 0, which is also what position 0
// gives. Positions between two steps round down: 9000 and 13000 both become 2.
void HidInput::SetHat(long position) {
    input_.hat = position < 0 ? HID_HAT_CENTRED : static_cast<uint8_t>(position / 4500);
    Write();
}

// Changes one bit and keeps the others, so several buttons can be held together: with bits 0 and 2
// set (5), releasing button 2 leaves 1. `button` must be from 0 to 31, the width of the shifted
// value.
void HidInput::SetButton(int button, bool pressed) {
    const uint32_t bit = 1u << button;
    input_.buttons = pressed ? input_.buttons | bit : input_.buttons & ~bit;
    Write();
}

// Zeroes alone would not be neutral: an axis at 0 is off its centre, and hat 0 is a direction.
void HidInput::Reset() {
    input_ = {};
    input_.x = input_.y = input_.z = HID_AXIS_CENTRE;
    input_.hat = HID_HAT_CENTRED;
    Write();
}

// OPEN_ALWAYS creates a missing file and does not empty an existing one; the fixed-size record is
// written over the old one from the start of the file. The share flags let others keep the file
// open meanwhile.
void HidInput::Write() const {
    // One write of the whole record: the driver never reads half of it.
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    // A short write counts as a failure too. The failure is not fatal, so the test runs on to its
    // own checks.
    if (file == INVALID_HANDLE_VALUE ||
        !WriteFile(file, &input_, sizeof input_, &written, nullptr) || written != sizeof input_) {
        ADD_FAILURE() << "cannot write the input of " << Narrow(path_) << ", error "
                      << GetLastError();
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
}

// The magic comes first, then the record's bytes as they lie in memory. Strengths are percentages
// here but device units in StartReports: spring 45 is reported as 4500.
std::vector<unsigned char> HidSettingsFile(int deviceIndex, int buttonIndex, int spring, int damper,
                                           int friction, bool swap, uint8_t trimmerMode) {
    SettingsRecord record{};
    record.deviceIndex = deviceIndex;
    record.buttonIndex = buttonIndex;
    record.springPercent = spring;
    record.damperPercent = damper;
    record.frictionPercent = friction;
    record.swapAxes = swap;
    record.trimmerMode = trimmerMode;
    std::vector<unsigned char> bytes(sizeof SettingsMagic + sizeof record);
    std::memcpy(bytes.data(), &SettingsMagic, sizeof SettingsMagic);
    std::memcpy(bytes.data() + sizeof SettingsMagic, &record, sizeof record);
    return bytes;
}

namespace {

BOOL CALLBACK ListController(const DIDEVICEINSTANCEW* instance, void* list) {
    static_cast<std::vector<std::wstring>*>(list)->push_back(instance->tszInstanceName);
    return DIENUM_CONTINUE;
}

} // namespace

// Each call makes its own DirectInput object, so the list is current even after a device went or
// came back. If that object cannot be made, the list is empty, as it is with no controllers.
std::vector<std::wstring> ListGameControllers() {
    std::vector<std::wstring> names;
    IDirectInput8W* input = nullptr;
    if (SUCCEEDED(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION,
                                     IID_IDirectInput8W, reinterpret_cast<void**>(&input),
                                     nullptr))) {
        input->EnumDevices(DI8DEVCLASS_GAMECTRL, ListController, &names, DIEDFL_ATTACHEDONLY);
        input->Release();
    }
    return names;
}

int RowIn(const std::vector<std::wstring>& names, HidDevice device) {
    const auto row = std::find(names.begin(), names.end(), FactsOf(device).productName);
    return row == names.end() ? -1 : static_cast<int>(row - names.begin());
}

// RowOf answers from this one snapshot. A device that was brought back may have another row, which
// needs a new ListGameControllers and RowIn.
void HidProgram::SetUpTestSuite() {
    controllers = ListGameControllers();
}

int HidProgram::RowOf(HidDevice device) {
    return RowIn(controllers, device);
}

void HidProgram::SetUp() {
    for (HidDevice device : {HidDevice::Stick, HidDevice::Throttle}) {
        ASSERT_TRUE(WaitForHidInterface(device, true, 10000))
            << NameOf(device) << " is not there; present:\n"
            << ListHidInterfaces();
    }
    std::string listed;
    for (const std::wstring& name : controllers) {
        listed += " \"" + Narrow(name) + "\"";
    }
    // Tests write these rows into the settings as the device index, so a -1 must stop the test
    // here.
    ASSERT_GE(RowOf(HidDevice::Stick), 0) << "DirectInput lists:" << listed;
    ASSERT_GE(RowOf(HidDevice::Throttle), 0) << "DirectInput lists:" << listed;
}

// Also runs after a failed SetUp, when `program` is still null. A button left pressed would
// otherwise stay in its input file.
void HidProgram::TearDown() {
    program.reset();
    stick.Reset();
    throttle.Reset();
}

void HidProgram::StartProgram(const std::vector<unsigned char>& settingsFile,
                              const std::vector<unsigned char>& companionFile) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    program = std::make_unique<RunningProgram>(std::wstring(name.begin(), name.end()), nullptr);
    // The files must be in place before Start. A failed start ends only this function, so the
    // caller still goes on.
    program->WriteSettingsFile(settingsFile);
    if (!companionFile.empty()) {
        program->WriteSettingsFile(companionFile, L"opt.ini");
    }
    ASSERT_TRUE(program->Start());
}

// Reads the log again from `from` at each look, so `done` judges everything since then, not just
// what is new. It looks at least once, even with a timeout of 0. After a timeout the last events
// read are still returned, so the caller's comparison runs as well.
HidEvents HidProgram::Await(HidDevice device, size_t from,
                            const std::function<bool(const HidEvents&)>& done,
                            const std::string& what, DWORD timeoutMs) {
    const HidLog log(device);
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    HidEvents events;
    do {
        events = log.From(from);
        if (done(events)) {
            return events;
        }
        Sleep(10);
    } while (GetTickCount64() < deadline);
    ADD_FAILURE() << "waited " << timeoutMs << " ms in vain for " << what << " from "
                  << NameOf(device) << "; its log:\n"
                  << DescribeAll(events);
    return events;
}

// Satisfied by `count` or more. The result is the log as it stood at that look, so it can hold
// events after the awaited one.
HidEvents HidProgram::AwaitReport(size_t from, const std::string& described, size_t count,
                                  DWORD timeoutMs) {
    return Await(
        HidDevice::Stick, from,
        [&](const HidEvents& events) { return CountOf(events, described) >= count; },
        std::to_string(count) + " x \"" + described + "\"", timeoutMs);
}

HidEvents HidProgram::AwaitStart(size_t from) {
    return AwaitReport(from, "start 3", 1, 20000);
}

std::vector<std::string> StartReports(int spring, int damper, int friction, int springX,
                                      int springY) {
    std::vector<std::string> reports = {"reset", "gain 100"};
    const struct {
        const char* type;
        int strength;
        int x, y;
    } effects[] = {{"spring", spring, springX, springY},
                   {"damper", damper, 0, 0},
                   {"friction", friction, 0, 0}};
    int block = 1;
    // Block numbers follow the table's order, so damper is 2 and friction is 3, and "start 3" is
    // the last entry; AwaitStart relies on that.
    for (const auto& effect : effects) {
        const std::string b = std::to_string(block++);
        const std::string strength = ", strength " + std::to_string(effect.strength);
        reports.insert(reports.end(),
                       {std::string("new ") + effect.type,
                        "condition " + b + " X: offset " + std::to_string(effect.x) + strength,
                        "condition " + b + " Y: offset " + std::to_string(effect.y) + strength,
                        "effect " + b + ": " + effect.type, "start " + b});
    }
    return reports;
}

// Effects go in creation order but carry the block numbers of their first start, hence 2, 3, 1.
const std::vector<std::string> UnacquireReports = {"stop 2", "free 2", "stop 3", "free 3",
                                                   "stop 1", "free 1", "reset"};

// Compares the whole text, so "start 1" does not count "start 10".
size_t CountOf(const HidEvents& events, const std::string& described) {
    return static_cast<size_t>(std::count_if(
        events.begin(), events.end(), [&](const HidEvent& e) { return Describe(e) == described; }));
}
