// Hours of flying in a few seconds: a thousand initialization and release cycles and a hundred
// thousand ticks with the stick moving, the trim button pressed, settings changed in the window
// and DirectInput failing at random. Nothing may leak: no DirectInput object, no handle, no
// window or GDI object; and the settings file must hold the settings last applied.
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
#include "ui/resources/resource.h"
#include "ui/view_step.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using fakedi::Forever;
using fakedi::Method;
using fakedi::Target;

constexpr unsigned Seed = 20261220;
constexpr int Cycles = 1000;
constexpr int TicksPerCycle = 100;
// One program run, from a first initialization to the quit. The double's object table holds
// 256 objects, so it is emptied (Reset) between runs, once every object was seen released.
constexpr int CyclesPerRun = 25;
constexpr int MaxAcquireTries = 5;
constexpr int TrimBound = 10000;

using Random = std::mt19937;

bool Chance(Random& random, double p) {
    return std::bernoulli_distribution(p)(random);
}

int Pick(Random& random, int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
}

Target AnyDevice(Random& random) {
    return Target::Device(Pick(random, 2));
}

Target AnyEffect(Random& random) {
    const GUID* kinds[] = {&GUID_Spring, &GUID_Damper, &GUID_Friction};
    return Target::EffectOn(0, *kinds[Pick(random, 3)]);
}

int Times(Random& random) {
    return 1 + Pick(random, 3);
}

// A poll that fails and the Acquire that follows it.
void FailPoll(Random& random, HRESULT acquired, int acquires) {
    const Target device = AnyDevice(random);
    const int times = Times(random);
    fakedi::Queue(Method::Poll, device, E_FAIL, times);
    fakedi::Queue(Method::Acquire, device, acquired, times * acquires);
}

// When a fault is queued: before a tick, before an initialization (StickGone too, but rarely:
// the message box it brings is slow under Wine), before a release, before the quit.
enum class Moment { Tick, Init, StickGone, Release, Quit };

struct Injection {
    Moment moment;
    const char* kind;
    void (*inject)(Random&);
};

const Injection Injections[] = {
    {Moment::Tick, "poll refused, acquired again", [](Random& r) { FailPoll(r, DI_OK, 1); }},
    {Moment::Tick, "input lost past the retries",
     [](Random& r) { FailPoll(r, DIERR_INPUTLOST, MaxAcquireTries); }},
    {Moment::Tick, "another application has priority",
     [](Random& r) { FailPoll(r, DIERR_OTHERAPPHASPRIO, 1); }},
    {Moment::Tick, "acquisition: not initialized",
     [](Random& r) { FailPoll(r, DIERR_NOTINITIALIZED, 1); }},
    {Moment::Tick, "acquisition: invalid parameter",
     [](Random& r) { FailPoll(r, DIERR_INVALIDPARAM, 1); }},
    {Moment::Tick, "read refused",
     [](Random& r) { fakedi::Queue(Method::GetDeviceState, AnyDevice(r), E_FAIL, Times(r)); }},
    {Moment::Tick, "update refused",
     [](Random& r) { fakedi::Queue(Method::SetParameters, AnyEffect(r), E_FAIL, Times(r)); }},
    {Moment::Init, "root object refused",
     [](Random&) { fakedi::Queue(Method::DirectInput8Create, Target::Root(), E_FAIL); }},
    {Moment::Init, "root object missing",
     [](Random&) { fakedi::QueueNoObject(Method::DirectInput8Create, Target::Root()); }},
    {Moment::Init, "enumeration refused",
     [](Random&) { fakedi::Queue(Method::EnumDevices, Target::Root(), E_FAIL); }},
    {Moment::Init, "pedals refused",
     [](Random&) { fakedi::Queue(Method::CreateDevice, Target::Device(1), E_FAIL); }},
    {Moment::Init, "pedals missing",
     [](Random&) { fakedi::QueueNoObject(Method::CreateDevice, Target::Device(1)); }},
    {Moment::StickGone, "stick refused: a message box",
     [](Random&) { fakedi::Queue(Method::CreateDevice, Target::Device(0), E_FAIL); }},
    {Moment::StickGone, "stick missing: a message box",
     [](Random&) { fakedi::QueueNoObject(Method::CreateDevice, Target::Device(0)); }},
    {Moment::Init, "data format refused",
     [](Random& r) { fakedi::Queue(Method::SetDataFormat, AnyDevice(r), E_FAIL); }},
    {Moment::Init, "cooperative level refused",
     [](Random& r) { fakedi::Queue(Method::SetCooperativeLevel, AnyDevice(r), E_FAIL); }},
    {Moment::Init, "auto-centring refused",
     [](Random&) { fakedi::Queue(Method::SetProperty, Target::Device(0), E_FAIL); }},
    {Moment::Init, "axes not listed",
     [](Random&) { fakedi::Queue(Method::EnumObjects, Target::Device(0), E_FAIL); }},
    {Moment::Init, "effect refused",
     [](Random& r) { fakedi::Queue(Method::CreateEffect, AnyEffect(r), E_FAIL); }},
    {Moment::Init, "effect missing",
     [](Random& r) { fakedi::QueueNoObject(Method::CreateEffect, AnyEffect(r)); }},
    {Moment::Init, "start refused",
     [](Random& r) { fakedi::Queue(Method::Start, AnyEffect(r), E_FAIL, Times(r)); }},
    {Moment::Init, "acquisition refused",
     [](Random& r) { fakedi::Queue(Method::Acquire, AnyDevice(r), E_FAIL); }},
    {Moment::Release, "unacquisition refused",
     [](Random& r) { fakedi::Queue(Method::Unacquire, AnyDevice(r), E_FAIL); }},
    {Moment::Quit, "stop refused",
     [](Random& r) { fakedi::Queue(Method::Stop, AnyEffect(r), E_FAIL); }},
};

// Kernel handles, USER and GDI objects of this process, and the windows of this thread. Wine
// answers GetProcessHandleCount and GetGuiResources with 0, so the handles are also counted in
// the system's handle table and the windows one by one, which Wine does keep.
struct Resources {
    DWORD handles = 0;
    long tableHandles = -1;
    DWORD userObjects = 0;
    DWORD gdiObjects = 0;
    int windows = 0;
};

long HandlesInSystemTable() {
    struct Entry {
        PVOID object;
        ULONG_PTR process;
        ULONG_PTR handle;
        ULONG access;
        USHORT creatorBackTrace;
        USHORT type;
        ULONG attributes;
        ULONG reserved;
    };
    struct Table {
        ULONG_PTR count;
        ULONG_PTR reserved;
        Entry entries[1];
    };
    constexpr ULONG SystemExtendedHandleInformation = 64;
    constexpr LONG InfoLengthMismatch = static_cast<LONG>(0xC0000004);
    using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) {
        return -1;
    }
    std::vector<char> buffer(1 << 16);
    ULONG needed = 0;
    LONG status;
    while ((status = query(SystemExtendedHandleInformation, buffer.data(),
                           static_cast<ULONG>(buffer.size()), &needed)) == InfoLengthMismatch) {
        buffer.resize(buffer.size() * 2);
    }
    if (status < 0) {
        return -1;
    }
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    long count = 0;
    for (ULONG_PTR i = 0; i < table->count; ++i) {
        count += table->entries[i].process == GetCurrentProcessId();
    }
    return count;
}

BOOL CALLBACK CountWindow(HWND window, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    EnumChildWindows(window, CountWindow, count);
    return TRUE;
}

Resources Measure() {
    Resources r;
    GetProcessHandleCount(GetCurrentProcess(), &r.handles);
    r.tableHandles = HandlesInSystemTable();
    r.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    r.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&r.windows));
    return r;
}

std::string CodeName(HRESULT hr) {
    switch (hr) {
    case E_FAIL:
        return "E_FAIL";
    case DIERR_INPUTLOST:
        return "DIERR_INPUTLOST";
    case DIERR_OTHERAPPHASPRIO:
        return "DIERR_OTHERAPPHASPRIO";
    case DIERR_NOTINITIALIZED:
        return "DIERR_NOTINITIALIZED";
    case DIERR_INVALIDPARAM:
        return "DIERR_INVALIDPARAM";
    }
    return fakedi::HResultText(hr);
}

bool IsCreateCall(Method method) {
    return method == Method::DirectInput8Create || method == Method::CreateDevice ||
           method == Method::CreateEffect;
}

bool SameRecord(const SettingsRecord& a, const SettingsRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool StoredRecord(SettingsRecord& record) {
    unsigned char bytes[sizeof SettingsMagic + sizeof record + 1] = {};
    DWORD read = 0;
    HANDLE file = CreateFileW(L"opt.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    ReadFile(file, bytes, sizeof bytes, &read, nullptr);
    CloseHandle(file);
    std::memcpy(&record, bytes + sizeof SettingsMagic, sizeof record);
    return read == sizeof SettingsMagic + sizeof record &&
           std::memcmp(bytes, &SettingsMagic, sizeof SettingsMagic) == 0;
}

class Soak : public testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        ASSERT_TRUE(CreateTestMainWindow());
        Attach();
    }
    void TearDown() override {
        DestroyTestMainWindow();
    }

    static void Attach() {
        fakedi::AddDevice(L"Force Stick", true, {true, true});
        fakedi::AddDevice(L"Pedals", false, {false, false});
    }

    void Inject(Moment moment) {
        std::vector<const Injection*> choices;
        for (const Injection& injection : Injections) {
            if (injection.moment == moment) {
                choices.push_back(&injection);
            }
        }
        const Injection* chosen =
            choices[static_cast<size_t>(Pick(random_, static_cast<int>(choices.size())))];
        chosen->inject(random_);
        ++injected_[chosen->kind];
    }

    // Counts what failed (or succeeded without an object) in the log, then empties it.
    void TakeLog() {
        EXPECT_EQ(fakedi::DroppedCalls(), 0u) << "the log overflowed";
        for (size_t i = 0; i < fakedi::CallCount(); ++i) {
            const fakedi::Call& call = fakedi::CallAt(i);
            if (FAILED(call.result)) {
                ++failedCalls_[std::string(fakedi::MethodName(call.method)) + " " +
                               CodeName(call.result)];
            } else if (IsCreateCall(call.method) && call.created.kind == fakedi::ObjectKind::None) {
                ++failedCalls_[std::string(fakedi::MethodName(call.method)) + " no object"];
            }
        }
        fakedi::ClearLog();
    }

    // Keeps the first problem with the log that shows it; the loop stops there.
    void Note(bool ok, const char* what) {
        if (!ok && firstProblem_.empty()) {
            firstProblem_ = std::string(what) + "\n" + fakedi::DescribeLog();
        }
    }
    void Note(bool ok, const std::string& what) {
        Note(ok, what.c_str());
    }

    static void DrainMessages() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    LRESULT Send(UINT message, WPARAM wParam, HWND control) {
        return SendMessageW(viewState.mainWindow, message, wParam,
                            reinterpret_cast<LPARAM>(control));
    }

    // One change in the window, as the user makes it, and the record it should leave.
    void ChangeSetting(int which) {
        SettingsRecord& a = applied_;
        switch (which) {
        case 0:
        case 1:
        case 2: {
            HWND sliders[] = {viewState.springSlider, viewState.damperSlider,
                              viewState.frictionSlider};
            int32_t* percents[] = {&a.springPercent, &a.damperPercent, &a.frictionPercent};
            const int position = Pick(random_, 101);
            SendMessageW(sliders[which], TBM_SETPOS, TRUE, position);
            Send(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), sliders[which]);
            *percents[which] = position;
            break;
        }
        case 3: {
            // Mostly modes with a trimmer, so that most ticks read the controllers.
            const struct {
                UINT command;
                uint8_t mode;
            } modes[] = {{IDM_BOTH, Both},
                         {IDM_BOTH, Both},
                         {IDM_INSTANTANEOUS, Instantaneous},
                         {IDM_PROGRESSIVE, Progressive},
                         {IDM_NONE, None}};
            const auto& mode = modes[Pick(random_, 5)];
            Send(WM_COMMAND, MAKEWPARAM(mode.command, 0), nullptr);
            a.trimmerMode = mode.mode;
            break;
        }
        case 4:
            Send(WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), viewState.swapCheckBox);
            a.swapAxes = a.swapAxes ? 0 : 1;
            break;
        case 5: {
            // The list holds exactly the controllers of the table.
            const int listed =
                static_cast<int>(SendMessageW(viewState.deviceList, CB_GETCOUNT, 0, 0));
            if (listed <= 0) {
                break;
            }
            const int row = Pick(random_, listed);
            SendMessageW(viewState.deviceList, CB_SETCURSEL, row, 0);
            Send(WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), viewState.deviceList);
            a.deviceIndex = row;
            trimController_ = ScriptedAt(row);
            break;
        }
        case 6: {
            const int button = Pick(random_, 32);
            SendMessageW(viewState.buttonList, CB_SETCURSEL, button, 0);
            Send(WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), viewState.buttonList);
            a.buttonIndex = button;
            break;
        }
        }
        ++settingsChanges_;
        Note(SameRecord(MakeSettingsRecord(), applied_),
             "change " + std::to_string(which) + " applied other settings");
    }

    // The stick and the pedals as the pilot moves them; the trim button stays down for a while.
    void MoveControls() {
        for (int k = 0; k < 2; ++k) {
            DIJOYSTATE2& state = fakedi::State(k);
            const DWORD hats[] = {0xFFFFFFFF, 0xFFFFFFFF, 0, 9000, 18000, 27000, 4500};
            state.lX = Pick(random_, 65536);
            state.lY = Pick(random_, 65536);
            state.rgdwPOV[0] = hats[Pick(random_, 7)];
            BYTE& button = state.rgbButtons[applied_.buttonIndex];
            if (Chance(random_, 0.2)) {
                button = button ? 0 : 0x80;
            }
        }
    }

    // The scripted controller listed in that row of the table, or -1.
    static int ScriptedAt(int row) {
        for (int k = 0; k < 2; ++k) {
            if (row >= 0 && row < inputContext.deviceCount &&
                IsEqualGUID(fakedi::Device(k).guidInstance,
                            inputContext.DeviceTable[row].instance)) {
                return k;
            }
        }
        return -1;
    }

    // After a listing, the trim controller's row is where it is listed now, and stays as it was
    // while it is not listed. Until one is picked, it is the controller of the row the settings
    // name once they were read.
    void FollowTrimController() {
        if (trimController_ < 0 && settingsFileState.read) {
            trimController_ = ScriptedAt(applied_.deviceIndex);
        }
        for (int row = 0; trimController_ >= 0 && row < inputContext.deviceCount; ++row) {
            if (ScriptedAt(row) == trimController_) {
                applied_.deviceIndex = row;
            }
        }
    }

    void Tick() {
        if (Chance(random_, 0.04)) {
            ChangeSetting(Pick(random_, 7));
        }
        MoveControls();
        if (Chance(random_, 0.03)) {
            Inject(Moment::Tick);
        }
        const size_t first = fakedi::CallCount();
        IdleTick();
        ShowWhatChanged();
        ++ticks_;

        // What one tick may ask of DirectInput at most, whatever fails.
        int polls = 0;
        int springUpdates = 0;
        // Acquire calls in a row on one device.
        int acquiresInARow = 0;
        int16_t acquiredRow = -1;
        int longestRetry = 0;
        for (size_t i = first; i < fakedi::CallCount(); ++i) {
            const fakedi::Call& call = fakedi::CallAt(i);
            polls += call.method == Method::Poll;
            springUpdates += call.method == Method::SetParameters &&
                             call.self.effectKind == fakedi::EffectKind::Spring;
            const bool acquire = call.method == Method::Acquire;
            acquiresInARow = acquire ? (call.self.row == acquiredRow ? acquiresInARow + 1 : 1) : 0;
            acquiredRow = acquire ? call.self.row : -1;
            longestRetry = std::max(longestRetry, acquiresInARow);
        }
        Note(longestRetry <= MaxAcquireTries, "Acquire retried past the bound");
        Note(polls <= 3, "more than three polls in a tick");
        Note(springUpdates <= 2, "more than two spring updates in a tick");
        Note(std::abs(controllerState.trimX) <= TrimBound &&
                 std::abs(controllerState.trimY) <= TrimBound,
             "a trim beyond the bounds");
    }

    void ExpectReleased(const char* where) {
        const bool down =
            inputContext.directInput == nullptr && inputContext.deviceCount == 0 &&
            inputContext.ffDevice == nullptr && inputContext.springEffect == nullptr &&
            inputContext.damperEffect == nullptr && inputContext.frictionEffect == nullptr;
        Note(down, std::string("DirectInput not down after ") + where);
        SettingsRecord stored{};
        Note(StoredRecord(stored) && SameRecord(stored, MakeSettingsRecord()),
             std::string("the settings file differs after ") + where);
    }

    // One cycle: an initialization (the first of a run, or the menu's, which releases first),
    // the ticks, and at the end of a run the quit sequence.
    void Cycle(bool firstOfRun, bool lastOfRun) {
        TakeLog();
        if (Chance(random_, 0.4)) {
            Inject(Moment::Init);
        }
        if (Chance(random_, 0.005)) {
            Inject(Moment::StickGone);
        }
        if (!firstOfRun && Chance(random_, 0.2)) {
            Inject(Moment::Release);
        }
        if (firstOfRun) {
            InitForceFeedback(true);
            ShowWhatChanged();
        } else {
            Send(WM_COMMAND, MAKEWPARAM(IDM_INIT_DIRECTINPUT, 0), nullptr);
        }
        Note(inputContext.springEffect == nullptr || inputContext.ffDevice != nullptr,
             "a spring without a force-feedback device");
        FollowTrimController();
        ++cycles_;

        // At the end of a run the stick may be unplugged for good before the quit.
        const int unplugAt = lastOfRun && Chance(random_, 0.3) ? Pick(random_, TicksPerCycle) : -1;
        for (int t = 0; t < TicksPerCycle; ++t) {
            if (t == unplugAt) {
                const Target device = AnyDevice(random_);
                fakedi::Queue(Method::Poll, device, DIERR_INPUTLOST, Forever);
                fakedi::Queue(Method::Acquire, device, DIERR_INPUTLOST, Forever);
                ++injected_["unplugged for good"];
            }
            Tick();
            if (!firstProblem_.empty()) {
                return;
            }
        }

        if (lastOfRun) {
            if (Chance(random_, 0.2)) {
                Inject(Moment::Release);
            }
            if (Chance(random_, 0.3)) {
                Inject(Moment::Quit);
            }
            StopEffects();
            FreeDirectInput();
            lastSaved_ = MakeSettingsRecord();
            ExpectReleased("the quit");
            EndRun();
        }
    }

    // Between two runs: every object of the run released once, then a fresh double.
    void EndRun() {
        // The ticks are called directly and nothing in them posts a message. The queue, with
        // the paints of the window, is drained once a run: under Wine a paint of all controls
        // costs as much as a whole cycle.
        DrainMessages();
        TakeLog();
        std::string why;
        Note(fakedi::AllReleasedOnce(&why), "objects not released once:\n" + why);
        std::string defects;
        for (const std::string& defect : fakedi::Defects()) {
            defects += defect + "\n";
        }
        Note(defects.empty(), "the double saw misuse:\n" + defects);
        objects_ += fakedi::ObjectCount();
        for (size_t row = 0; row < fakedi::ObjectCount(); ++row) {
            releases_ += fakedi::ObjectAt(row).releases;
        }
        fakedi::Reset();
        Attach();
    }

    Random random_{Seed};
    std::map<std::string, long> injected_;
    std::map<std::string, long> failedCalls_;
    SettingsRecord applied_{};
    int trimController_ = -1; // scripted number of the trim controller, -1 until it is known
    SettingsRecord lastSaved_{};
    std::string firstProblem_;
    long cycles_ = 0;
    long ticks_ = 0;
    long settingsChanges_ = 0;
    size_t objects_ = 0;
    size_t releases_ = 0;
};

TEST_F(Soak, ThousandCyclesAndHundredThousandTicksUnderFaults) {
    ScratchDirectory directory{L"soak"};
    ModalAnswerer answerer;
    const auto start = std::chrono::steady_clock::now();

    // A warm-up run, so that what the system allocates once (the first message box, the
    // controls' first changes) is in place before counting: a first initialization without the
    // stick, the menu's with it, every kind of change in the window, and the quit.
    fakedi::QueueNoObject(Method::CreateDevice, Target::Device(0));
    IdleTick();
    ShowWhatChanged();
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    applied_ = MakeSettingsRecord();
    Cycle(false, false);
    for (int which = 0; which < 7; ++which) {
        ChangeSetting(which);
    }
    Cycle(false, true);
    ASSERT_TRUE(firstProblem_.empty()) << firstProblem_;
    const size_t warmUpBoxes = answerer.Boxes().size();
    cycles_ = ticks_ = settingsChanges_ = 0;
    objects_ = releases_ = 0;
    injected_.clear();
    failedCalls_.clear();
    const Resources before = Measure();

    for (int c = 0; c < Cycles && firstProblem_.empty(); ++c) {
        Cycle(c % CyclesPerRun == 0, c % CyclesPerRun == CyclesPerRun - 1);
    }
    const Resources after = Measure();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("seed %u: %ld cycles, %ld ticks, %ld settings changes, %zu message boxes\n", Seed,
                cycles_, ticks_, settingsChanges_, answerer.Boxes().size() - warmUpBoxes);
    std::printf("faults injected, by kind:\n");
    long injected = 0;
    for (const auto& [kind, count] : injected_) {
        std::printf("  %-36s %6ld\n", kind.c_str(), count);
        injected += count;
    }
    std::printf("  %-36s %6ld\n", "in all", injected);
    std::printf("calls that failed, by method and result:\n");
    for (const auto& [kind, count] : failedCalls_) {
        std::printf("  %-36s %6ld\n", kind.c_str(), count);
    }
    std::printf("DirectInput objects made %zu, releases %zu\n", objects_, releases_);
    std::printf("handles %lu -> %lu (in the system table %ld -> %ld), USER objects %lu -> %lu, "
                "GDI objects %lu -> %lu, windows %d -> %d\n",
                before.handles, after.handles, before.tableHandles, after.tableHandles,
                before.userObjects, after.userObjects, before.gdiObjects, after.gdiObjects,
                before.windows, after.windows);
    std::printf("elapsed %.2f s\n", seconds);

    EXPECT_TRUE(firstProblem_.empty()) << firstProblem_;
    EXPECT_EQ(cycles_, Cycles);
    EXPECT_EQ(ticks_, static_cast<long>(Cycles) * TicksPerCycle);
    EXPECT_GT(injected, 0);
    EXPECT_GT(objects_, 0u);
    EXPECT_EQ(releases_, objects_);
    EXPECT_EQ(after.handles, before.handles);
    EXPECT_EQ(after.tableHandles, before.tableHandles);
    EXPECT_EQ(after.userObjects, before.userObjects);
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
    EXPECT_EQ(after.windows, before.windows);

    // The settings last applied in the window, as the last release left them in the file.
    SettingsRecord stored{};
    ASSERT_TRUE(StoredRecord(stored));
    EXPECT_TRUE(SameRecord(stored, lastSaved_));
    EXPECT_TRUE(SameRecord(stored, applied_));
}

} // namespace
