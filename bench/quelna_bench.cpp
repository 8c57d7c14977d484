// Times the built quelna.exe with the virtual joystick, as a pilot runs it: the pace and cost of
// its idle ticks in each trimmer mode, the trim button's latency, a re-initialization, and the
// heap calls of its own code; beside two CPU yardsticks of idle_loop.exe: the same message loop
// with an empty tick, and with exactly the DirectInput calls of the mode's tick through the
// virtual joystick. Prints a table, and one summary line per mode for scripts; it measures, it
// does not judge.
//   quelna_bench PROGRAM VIRTUAL-DINPUT8 IDLE-LOOP HEAP-PROBE CPU CORES OS WINE FLOOD-CONTROL-PORT
#include "idle_loop.h"
#include "linux_cpu.h"
#include "test_msfs.h"
#include "test_udp.h"
#include "test_xplane.h"
#include "whole_program.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using fakedi::Method;
using fakedi::Target;

constexpr int Stick = 0;      // force feedback on X and Y
constexpr int Collective = 1; // no force feedback; carries the trim button
constexpr int TrimButton = 0;
constexpr DWORD MeasureMs = 10000;
constexpr int Releases = 20;
constexpr int InitCycles = 5;
constexpr int ProbeRounds = 100;
constexpr DWORD WarmUpMs = 2000;     // past a program's start-up before measuring
constexpr int IdleLoopSeconds = 600; // longer than the benchmark, which closes it
constexpr LONG SlackStrength = 100;
constexpr DWORD TickMs = 50;
// One heap_probe round, in the order of fakedi::HeapFunctions.
constexpr std::array<int64_t, fakedi::HeapFunctionCount> ProbeRound = {2, 1, 1, 4, 1, 1, 1, 1};

using HeapCounts = std::array<int64_t, fakedi::HeapFunctionCount>;

struct Mode {
    const char* name;
    WORD command;
    bool instant;
    bool progressive;
};

constexpr Mode Modes[] = {
    {"None", NoTrimmerCommand, false, false},
    {"Instantaneous", InstantaneousCommand, true, false},
    {"Progressive", ProgressiveCommand, false, true},
    {"Both", BothCommand, true, true},
};

int64_t qpcFrequency = 1;

int64_t Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double Ms(int64_t qpcTicks) {
    return static_cast<double>(qpcTicks) * 1000.0 / static_cast<double>(qpcFrequency);
}

[[noreturn]] void Fail(const std::string& what) {
    fprintf(stderr, "quelna_bench: %s\n", what.c_str());
    fflush(stdout);
    exit(1);
}

std::wstring CurrentDirectory() {
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    return current;
}

// Starts `exe` in `directory`; it inherits no handle.
PROCESS_INFORMATION StartProcess(const std::wstring& exe, const std::wstring& arguments,
                                 const std::wstring& directory) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.c_str(), &startup, &process)) {
        Fail("cannot start " + Narrow(exe) + ", error " + std::to_string(GetLastError()));
    }
    return process;
}

DWORD WaitForEnd(PROCESS_INFORMATION& process) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}

HeapCounts HeapCalls() {
    fakedi::core::Guard guard;
    HeapCounts counts;
    std::copy(std::begin(fakedi::world->heapCalls), std::end(fakedi::world->heapCalls),
              counts.begin());
    return counts;
}

// The program's own Winsock calls so far, all functions together.
int64_t SocketCalls() {
    fakedi::core::Guard guard;
    int64_t calls = 0;
    for (int64_t counted : fakedi::world->socketCalls) {
        calls += counted;
    }
    return calls;
}

HeapCounts Minus(const HeapCounts& a, const HeapCounts& b) {
    HeapCounts d;
    for (size_t i = 0; i < d.size(); ++i) {
        d[i] = a[i] - b[i];
    }
    return d;
}

int64_t Total(const HeapCounts& counts) {
    int64_t total = 0;
    for (int64_t n : counts) {
        total += n;
    }
    return total;
}

// "malloc 3, free 3", or "none".
std::string HeapText(const HeapCounts& counts) {
    std::string text;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] != 0) {
            text += (text.empty() ? "" : ", ") + std::string(fakedi::HeapFunctions[i]) + " " +
                    std::to_string(counts[i]);
        }
    }
    return text.empty() ? "none" : text;
}

struct Spread {
    double median;
    double p99; // nearest rank
    double max;
};

Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) {
        return {NAN, NAN, NAN};
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    const size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(n)));
    return {median, values[rank - 1], values.back()};
}

size_t FindMethod(const fakedi::Log& log, Method method, size_t from = 0) {
    for (size_t i = from; i < log.size(); ++i) {
        if (log[i].method == method) {
            return i;
        }
    }
    return NotFound;
}

// Waits for `done` on the calls from `from` on, or gives up the benchmark.
void Await(const VirtualJoystick& stick, size_t from,
           const std::function<bool(const fakedi::Log&)>& done, const std::string& what) {
    if (!stick.WaitFor(from, done)) {
        Fail("waited in vain for " + what);
    }
}

// --- CPU time ------------------------------------------------------------------------------
// The Linux figures come from linux_cpu.h.

DWORD UnixProcessOf(const std::wstring& exe) {
    const DWORD found = LinuxProcessOf(exe);
    if (found == 0) {
        Fail("no Linux process runs " + Narrow(exe));
    }
    return found;
}

// User and kernel time of a thread so far, in ms, as Wine's GetThreadTimes gives it.
double ThreadMs(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
        return NAN;
    }
    auto ms = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               10000.0;
    };
    return ms(kernel) + ms(user);
}

struct Cpu {
    double processMs;    // the program's Linux process, all threads
    double threadMs;     // its main thread, by GetThreadTimes
    double wineserverMs; // the prefix's wineserver, which serves every process of the prefix
};

struct CpuClock {
    DWORD process;
    HANDLE thread;
    DWORD wineserver;
};

Cpu ReadCpu(const CpuClock& clock) {
    return {RunMs(clock.process), ThreadMs(clock.thread), RunMs(clock.wineserver)};
}

Cpu Minus(const Cpu& a, const Cpu& b) {
    return {a.processMs - b.processMs, a.threadMs - b.threadMs, a.wineserverMs - b.wineserverMs};
}

std::string CpuText(const Cpu& cpu, double seconds) {
    char text[200];
    snprintf(text, sizeof text,
             "CPU %.2f ms = %.3f %% of one core; main thread by GetThreadTimes (10 ms steps) "
             "%.0f ms; wineserver %.2f ms",
             cpu.processMs, cpu.processMs / seconds / 10.0, cpu.threadMs, cpu.wineserverMs);
    return text;
}

// --- Machine and program --------------------------------------------------------------------

// Prints the program's size and imports; returns the size.
long long PrintProgram(const std::wstring& program, const std::wstring& joystick) {
    HANDLE file = CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    HANDLE image = CreateFileMappingW(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr);
    const auto* base = image != nullptr
                           ? static_cast<const BYTE*>(MapViewOfFile(image, FILE_MAP_READ, 0, 0, 0))
                           : nullptr;
    if (base == nullptr) {
        Fail("cannot map " + Narrow(program) + " as an image");
    }
    std::vector<std::string> dlls;
    std::vector<std::string> heapImports;
    fakedi::ForEachImport(base, [&](const char* dll, const char* function, void**) {
        if (dlls.empty() || dlls.back() != dll) {
            dlls.push_back(dll);
        }
        for (const char* heap : fakedi::HeapFunctions) {
            if (strcmp(function, heap) == 0) {
                heapImports.push_back(std::string(function) + " (" + dll + ")");
            }
        }
    });
    UnmapViewOfFile(base);
    CloseHandle(image);
    CloseHandle(file);

    printf("quelna.exe: %lld bytes; imports from the PE import directory:\n", size.QuadPart);
    for (const std::string& dll : dlls) {
        std::wstring path;
        if (_stricmp(dll.c_str(), "dinput8.dll") == 0) {
            path = joystick;
        } else {
            wchar_t found[MAX_PATH] = {};
            SearchPathW(nullptr, std::wstring(dll.begin(), dll.end()).c_str(), nullptr, MAX_PATH,
                        found, nullptr);
            path = found;
        }
        WIN32_FILE_ATTRIBUTE_DATA data{};
        const bool known = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        printf("  %-13s %9s bytes  %s\n", dll.c_str(),
               known ? std::to_string(data.nFileSizeLow).c_str() : "?",
               _stricmp(dll.c_str(), "dinput8.dll") == 0 ? "(here: the virtual joystick)"
                                                         : "(Wine's builtin)");
    }
    std::string heapList;
    for (const std::string& f : heapImports) {
        heapList += (heapList.empty() ? "" : ", ") + f;
    }
    printf("  heap functions imported: %s\n", heapList.empty() ? "none" : heapList.c_str());
    return size.QuadPart;
}

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// Whether the program's Pause gets the timer it asks for, or falls back to Sleep.
bool HighResolutionTimer() {
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    if (timer == nullptr) {
        return false;
    }
    CloseHandle(timer);
    return true;
}

// --- The heap counting's own check ----------------------------------------------------------

// The heap calls that heap_probe.exe made with `rounds` rounds, as the virtual joystick counted
// them, and the number of import slots it redirected.
HeapCounts ProbeHeapCalls(const std::wstring& probe, const std::wstring& joystick, int rounds,
                          int32_t& hooks) {
    VirtualJoystick probeWorld;
    if (!probeWorld.Attached()) {
        Fail("cannot map a world for the heap probe");
    }
    {
        fakedi::core::Guard guard;
        fakedi::world->countHeapCalls = true;
    }
    const std::wstring directory = CurrentDirectory() + L"\\probe";
    CreateDirectoryW(directory.c_str(), nullptr);
    if (!CopyFileW(probe.c_str(), (directory + L"\\heap_probe.exe").c_str(), FALSE) ||
        !CopyFileW(joystick.c_str(), (directory + L"\\dinput8.dll").c_str(), FALSE)) {
        Fail("cannot copy the heap probe");
    }
    SetEnvironmentVariableW(fakedi::SharedWorldVariable, probeWorld.Name().c_str());
    PROCESS_INFORMATION process =
        StartProcess(directory + L"\\heap_probe.exe", std::to_wstring(rounds), directory);
    SetEnvironmentVariableW(fakedi::SharedWorldVariable, nullptr);
    if (WaitForEnd(process) != 0) {
        Fail("the heap probe failed");
    }
    hooks = fakedi::world->heapHooks;
    return HeapCalls();
}

void CheckHeapCounting(const std::wstring& probe, const std::wstring& joystick) {
    int32_t hooks = 0;
    const HeapCounts none = ProbeHeapCalls(probe, joystick, 0, hooks);
    const HeapCounts some = ProbeHeapCalls(probe, joystick, ProbeRounds, hooks);
    const HeapCounts made = Minus(some, none);
    HeapCounts expected;
    for (size_t i = 0; i < expected.size(); ++i) {
        expected[i] = ProbeRound[i] * ProbeRounds;
    }
    printf("heap counting check: heap_probe.exe, %d import slots redirected; %d rounds counted "
           "as %s (start-up alone: %s): %s\n",
           hooks, ProbeRounds, HeapText(made).c_str(), HeapText(none).c_str(),
           made == expected ? "as made" : "WRONG");
    if (made != expected) {
        Fail("the heap counting does not count what the probe made: expected " +
             HeapText(expected));
    }
}

// --- The idle loop --------------------------------------------------------------------------

struct IdleLoop {
    PROCESS_INFORMATION process;
    HWND window;
    CpuClock clock;
};

// Starts an idle loop under that window title, making `calls` each tick; it then runs beside
// the program: both are measured over the same time, under the same load of the machine.
IdleLoop StartIdleLoop(const std::wstring& exe, const std::wstring& title,
                       const std::wstring& calls = L"") {
    IdleLoop idle{};
    idle.process =
        StartProcess(exe, std::to_wstring(IdleLoopSeconds) + L" \"" + title + L"\" " + calls,
                     CurrentDirectory());
    for (int i = 0; i < 2000 && idle.window == nullptr; ++i) {
        Sleep(10);
        idle.window = FindWindowW(IdleLoopClass, title.c_str());
    }
    if (idle.window == nullptr) {
        Fail("idle_loop.exe shows no window \"" + Narrow(title) + "\"");
    }
    idle.clock = {UnixProcessOf(exe), idle.process.hThread, Wineserver()};
    return idle;
}

LRESULT PausesOf(const IdleLoop& idle) {
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutW(idle.window, IdleLoopCountMessage, 0, 0, SMTO_NORMAL, 5000, &count)) {
        Fail("idle_loop.exe does not answer");
    }
    return static_cast<LRESULT>(count);
}

void EndIdleLoop(IdleLoop& idle) {
    PostMessageW(idle.window, WM_CLOSE, 0, 0);
    if (WaitForEnd(idle.process) != 0) {
        Fail("idle_loop.exe did not end well");
    }
}

bool AddBenchDevices() {
    return fakedi::AddDevice(L"Virtual FFB Stick", true, {true, true}) == Stick &&
           fakedi::AddDevice(L"Virtual Collective", false, {false, false, false}) == Collective;
}

// The same-calls yardstick: the idle loop beside a virtual joystick of its own, in a world of its
// own that lists the same controllers, so that its calls stay out of the program's log. The
// bench's `world` points at the program's world again afterwards.
IdleLoop StartSameCallsLoop(const std::wstring& exe, const std::wstring& joystick,
                            const std::wstring& calls, const VirtualJoystick& programWorld) {
    const std::wstring directory = CurrentDirectory() + L"\\same-calls";
    CreateDirectoryW(directory.c_str(), nullptr);
    const std::wstring copy = directory + L"\\idle_loop.exe";
    if (!CopyFileW(exe.c_str(), copy.c_str(), FALSE) ||
        !CopyFileW(joystick.c_str(), (directory + L"\\dinput8.dll").c_str(), FALSE)) {
        Fail("cannot copy the same-calls loop");
    }
    IdleLoop loop{};
    {
        VirtualJoystick own;
        if (!own.Attached() || !AddBenchDevices()) {
            Fail("cannot make the same-calls loop's world");
        }
        SetEnvironmentVariableW(fakedi::SharedWorldVariable, own.Name().c_str());
        // Its window shows once its virtual joystick has mapped the world and opened the devices.
        loop = StartIdleLoop(copy, L"Same calls", calls);
        SetEnvironmentVariableW(fakedi::SharedWorldVariable, nullptr);
    }
    if (!fakedi::AttachSharedWorld(programWorld.Name().c_str())) {
        Fail("cannot map the program's world again");
    }
    return loop;
}

// --- The program ----------------------------------------------------------------------------

// The first poll of each tick: the instantaneous trimmer's poll of the trim button's device,
// else the progressive trimmer's poll of the stick. The mode None polls nothing.
std::vector<int64_t> TickTimes(const fakedi::Log& log, const Mode& mode, int64_t from, int64_t to) {
    std::vector<int64_t> times;
    const Target first = Target::Device(mode.instant ? Collective : Stick);
    for (const fakedi::Call& call : log) {
        if (call.time >= from && call.time <= to && Matches({Method::Poll, first}, call)) {
            times.push_back(call.time);
        }
    }
    return times;
}

// Presses and releases the trim button `Releases` times; the time from each release to the
// spring update that re-centres, in ms.
std::vector<double> ReleaseLatencies(VirtualJoystick& stick) {
    std::vector<double> latencies;
    for (int i = 0; i < Releases; ++i) {
        const size_t pressed = stick.SetButton(Collective, TrimButton, true);
        Await(
            stick, pressed,
            [](const fakedi::Log& log) {
                for (const fakedi::Call& c : log) {
                    if (Matches({Method::SetParameters, SpringOn(Stick)}, c) &&
                        StrengthOf(c.effect) == SlackStrength) {
                        return true;
                    }
                }
                return false;
            },
            "the slack spring after a press");
        // Releases spread over the tick, so that they meet it at every phase. The time is taken
        // before the change, so the figure errs long by the microseconds the change takes.
        Sleep(5 + static_cast<DWORD>(i) * TickMs / Releases);
        const int64_t at = Now();
        const size_t released = stick.SetButton(Collective, TrimButton, false);
        // The first read of the button's device that sees the release re-centres the spring.
        int64_t recentred = 0;
        Await(
            stick, released,
            [&](const fakedi::Log& log) {
                const size_t read = Find(log, Method::GetDeviceState, Target::Device(Collective));
                const size_t sent = read == NotFound
                                        ? NotFound
                                        : Find(log, Method::SetParameters, SpringOn(Stick), read);
                if (sent == NotFound) {
                    return false;
                }
                recentred = log[sent].time;
                return true;
            },
            "the re-centred spring after a release");
        latencies.push_back(Ms(recentred - at));
    }
    return latencies;
}

// The calls of the last whole tick in `log`, as the idle loop's command line names them (see
// idle_loop.h); empty for the mode None, whose ticks make no call.
std::wstring TickCalls(const fakedi::Log& log, const Mode& mode) {
    const Target first = Target::Device(mode.instant ? Collective : Stick);
    std::vector<size_t> starts;
    for (size_t i = 0; i < log.size(); ++i) {
        if (Matches({Method::Poll, first}, log[i])) {
            starts.push_back(i);
        }
    }
    if (!mode.instant && !mode.progressive) {
        return L"";
    }
    if (starts.size() < 2) {
        Fail(std::string("no whole tick seen in mode ") + mode.name);
    }
    std::wstring calls;
    for (size_t i = starts[starts.size() - 2]; i < starts.back(); ++i) {
        const fakedi::Call& c = log[i];
        wchar_t kind = 0;
        if (c.method == Method::Poll) {
            kind = PollCall;
        } else if (c.method == Method::GetDeviceState) {
            kind = StateCall;
        } else if (c.method == Method::SetParameters &&
                   c.self.effectKind == fakedi::EffectKind::Spring) {
            kind = SpringCall;
        } else {
            Fail(std::string("a tick call the same-calls loop cannot make: ") +
                 fakedi::Describe(c));
        }
        calls +=
            (calls.empty() ? L"" : L" ") + std::wstring(1, kind) + std::to_wstring(c.self.device);
    }
    return calls;
}

struct InitCycle {
    double totalMs;
    double afterReleaseMs; // last Release call to DirectInput8Create: the save and a pause
    double afterAcquireMs; // last Acquire to the first restarting Start: a pause
    HeapCounts heap;
};

// One "Init DirectInput" from the menu, from the release's first call to the last Start.
InitCycle ReinitializeOnce(const VirtualJoystick& stick, const RunningProgram& program,
                           const Mode& mode) {
    constexpr size_t StartsPerCycle = 6; // three at creation, three on the restart
    const size_t from = stick.LogLength();
    const HeapCounts heap0 = HeapCalls();
    program.Command(InitDirectInputCommand);
    fakedi::Log log;
    size_t lastStart = NotFound;
    // Over once a tick follows the restart: the command's handler has returned.
    Await(
        stick, from,
        [&](const fakedi::Log& calls) {
            size_t start = NotFound;
            size_t at = 0;
            for (size_t n = 0; n < StartsPerCycle; ++n, ++at) {
                start = FindMethod(calls, Method::Start, at);
                if (start == NotFound) {
                    return false;
                }
                at = start;
            }
            const Target first = Target::Device(mode.instant ? Collective : Stick);
            if (Find(calls, Method::Poll, first, start) == NotFound) {
                return false;
            }
            log = calls;
            lastStart = start;
            return true;
        },
        "a whole re-initialization");
    InitCycle cycle{};
    cycle.heap = Minus(HeapCalls(), heap0);
    const size_t first = FindMethod(log, Method::Unacquire);
    const size_t created = FindMethod(log, Method::DirectInput8Create, first);
    size_t lastAcquire = NotFound;
    for (size_t i = created; i < lastStart; ++i) {
        if (log[i].method == Method::Acquire) {
            lastAcquire = i;
        }
    }
    if (first == NotFound || created == NotFound || lastAcquire == NotFound) {
        Fail("a re-initialization without its release, creation or acquisition");
    }
    cycle.totalMs = Ms(log[lastStart].time - log[first].time);
    cycle.afterReleaseMs = Ms(log[created].time - log[created - 1].time);
    cycle.afterAcquireMs = Ms(log[lastAcquire + 1].time - log[lastAcquire].time);
    return cycle;
}

struct ModeResult {
    double seconds;
    size_t ticks; // the first polls seen; none in the mode None
    Spread periods;
    Cpu cpu;
    HeapCounts heap;
    LRESULT idlePauses;
    Cpu idleCpu;
    LRESULT samePauses;
    Cpu sameCpu;
};

// Lets the program and the idle loop run untouched for the measuring time. The log is read only
// afterwards, so that the benchmark never holds the world's lock while the program calls.
ModeResult MeasureMode(const VirtualJoystick& stick, const CpuClock& clock, const IdleLoop& idle,
                       const IdleLoop& same, const Mode& mode) {
    const size_t logFrom = stick.LogLength();
    const HeapCounts heap0 = HeapCalls();
    const Cpu cpu0 = ReadCpu(clock);
    const Cpu idle0 = ReadCpu(idle.clock);
    const Cpu same0 = ReadCpu(same.clock);
    const LRESULT pauses0 = PausesOf(idle);
    const LRESULT samePauses0 = PausesOf(same);
    const int64_t from = Now();
    Sleep(MeasureMs);
    const int64_t to = Now();
    ModeResult r{};
    r.idlePauses = PausesOf(idle) - pauses0;
    r.samePauses = PausesOf(same) - samePauses0;
    r.idleCpu = Minus(ReadCpu(idle.clock), idle0);
    r.sameCpu = Minus(ReadCpu(same.clock), same0);
    r.cpu = Minus(ReadCpu(clock), cpu0);
    r.heap = Minus(HeapCalls(), heap0);
    r.seconds = Ms(to - from) / 1000.0;
    r.periods = {NAN, NAN, NAN};
    if (mode.instant || mode.progressive) {
        const std::vector<int64_t> ticks = TickTimes(stick.CallsFrom(logFrom), mode, from, to);
        std::vector<double> periods;
        for (size_t i = 1; i < ticks.size(); ++i) {
            periods.push_back(Ms(ticks[i] - ticks[i - 1]));
        }
        r.ticks = ticks.size();
        r.periods = SpreadOf(periods);
    }
    return r;
}

// --- The simulator coupling ------------------------------------------------------------------

// Airspeeds in turn, through the lift band, so that the spring and the shudder keep changing.
constexpr float SweptKnots[] = {0, 16, 20, 24, 40, 84, 120, 84, 40};
constexpr DWORD SweepStepMs = 250;
constexpr int FloodRate = 20000;

// Where the junk comes from: another address, which the program's connected socket leaves to
// the system to drop, or X-Plane's own address and port, which only the program's checks stop.
enum class FloodFrom { None, OtherAddress, XPlaneAddress };

// The control port of the native flood sender (scripts/udp-flood.py), which the Makefile starts
// beside the benchmark: under Wine each sendto is a round trip to the wineserver, too slow for
// the flood's rate.
uint16_t floodControl = 0;

// Sends the flood sender a command and returns its answer.
std::string AskFloodSender(const std::string& command) {
    const std::string answer = AskNativeSender(floodControl, command);
    if (answer.empty()) {
        Fail("the flood sender did not answer \"" + command + "\"");
    }
    return answer;
}

struct CouplingRun {
    double seconds;
    size_t ticks;
    double p99; // tick period, ms
    Cpu cpu;
    HeapCounts heap;
    int replies;         // the test X-Plane's replies in the measured time
    int64_t flooded;     // junk datagrams sent while measuring
    double floodedRate;  // per second of the sender's own clock
    size_t updates;      // the coupling's own SetParameters
    int64_t socketCalls; // the program's own Winsock calls
    // MSFS: the first record of each new airspeed to the spring's first update after it, ms.
    std::vector<double> recordToSpring;
};

// The SimConnect double, copied beside a program coupled to MSFS.
const std::wstring SimConnectDouble = WindowsPath(SIMCONNECT_DOUBLE);
// MSFS sends a record each simulation frame: 60 a second at a smooth frame rate.
constexpr uint32_t MsfsRecordPeriodMs = 16;

bool IsCoupledSpringUpdate(const fakedi::Call& c) {
    return c.method == Method::SetParameters && c.flags == DIEP_TYPESPECIFICPARAMS &&
           fakedi::Names(SpringOn(0), c.self);
}

// A companion file's bytes for that text: UTF-16 with its byte order mark.
std::vector<unsigned char> Utf16Text(const std::wstring& text) {
    const std::wstring marked = L"\xFEFF" + text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(marked.data());
    return std::vector<unsigned char>(bytes, bytes + marked.size() * sizeof(wchar_t));
}

// One program, as the benchmark's first one but in a directory of its own, coupled to the test
// X-Plane or the test MSFS when one is given (sweeping the airspeed, and under a flood when
// asked), or under Automatic at the sources' default ports with none answering; measured for
// MeasureMs in the mode Instantaneous.
CouplingRun RunCoupling(VirtualJoystick& stick, const wchar_t* name, TestXPlane* xplane,
                        FloodFrom flood, TestMsfs* msfs = nullptr, bool automatic = false) {
    RunningProgram program(name, &stick);
    std::vector<unsigned char> settings = InitialSettingsFile;
    settings[4] = Collective;
    program.WriteSettingsFile(settings);
    if (xplane != nullptr) {
        xplane->SetValues({SweptKnots[0], false, false});
        program.WriteSettingsFile(XPlaneCompanionFile(xplane->Port()), L"opt.ini");
    }
    const std::wstring beside = program.File(L"SimConnect.dll");
    if (automatic) {
        program.WriteSettingsFile(Utf16Text(L"[Simulator]\r\nSource=Auto\r\n"), L"opt.ini");
    }
    if (msfs != nullptr) {
        program.WriteSettingsFile(Utf16Text(L"[Simulator]\r\nSource=MSFS\r\n"), L"opt.ini");
        if (!CopyFileW(SimConnectDouble.c_str(), beside.c_str(), FALSE)) {
            Fail("cannot copy the SimConnect double beside the program");
        }
        msfs->SetFlight(SweptKnots[0], false);
        msfs->Feed(true);
    }
    const size_t started = stick.LogLength();
    if (!program.Start()) {
        Fail("the program did not start");
    }
    if (msfs != nullptr && !msfs->Connect(1)) {
        Fail("the program did not connect to the test MSFS");
    }
    const bool coupled = xplane != nullptr || msfs != nullptr;
    Await(
        stick, started,
        [&](const fakedi::Log& log) {
            if (!coupled) {
                return FindMethod(log, Method::Poll) != NotFound;
            }
            return std::any_of(log.begin(), log.end(), [](const fakedi::Call& c) {
                return c.method == Method::SetParameters && c.flags == DIEP_TYPESPECIFICPARAMS;
            });
        },
        coupled ? "the first coupled update" : "the first tick");
    Sleep(WarmUpMs);
    const DWORD threadId = GetWindowThreadProcessId(program.Window(), nullptr);
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
    const CpuClock clock{UnixProcessOf(CurrentDirectory() + L"\\" + name + L"\\quelna.exe"), thread,
                         Wineserver()};
    if (flood != FloodFrom::None) {
        const std::string from = flood == FloodFrom::OtherAddress ? std::string("other")
                                                                  : std::to_string(xplane->Port());
        AskFloodSender("start " + std::to_string(xplane->SubscriberPort()) + " " + from + " " +
                       std::to_string(FloodRate));
    }
    const size_t logFrom = stick.LogLength();
    const HeapCounts heap0 = HeapCalls();
    const int64_t sockets0 = SocketCalls();
    const Cpu cpu0 = ReadCpu(clock);
    const int replies0 = xplane != nullptr ? xplane->Replies() : 0;
    const uint64_t fed0 = msfs != nullptr ? msfs->RecordsFed() : 0;
    std::vector<int64_t> changes; // when each new airspeed's first record was queued
    const int64_t from = Now();
    for (DWORD waited = 0; waited < MeasureMs; waited += SweepStepMs) {
        const float knots = SweptKnots[(waited / SweepStepMs) % std::size(SweptKnots)];
        if (xplane != nullptr) {
            xplane->SetValues({knots, false, false});
        }
        if (msfs != nullptr) {
            msfs->SetFlight(knots, false);
        }
        Sleep(SweepStepMs);
        if (msfs != nullptr && msfs->ChangeQueuedAt() != 0) {
            changes.push_back(msfs->ChangeQueuedAt());
        }
    }
    const int64_t to = Now();
    CouplingRun r{};
    r.cpu = Minus(ReadCpu(clock), cpu0);
    r.heap = Minus(HeapCalls(), heap0);
    r.socketCalls = SocketCalls() - sockets0;
    r.seconds = Ms(to - from) / 1000.0;
    if (xplane != nullptr) {
        r.replies = xplane->Replies() - replies0;
    }
    if (msfs != nullptr) {
        r.replies = static_cast<int>(msfs->RecordsFed() - fed0);
    }
    if (flood != FloodFrom::None) {
        long long sent = 0;
        double seconds = 0;
        const std::string answer = AskFloodSender("stop");
        if (sscanf(answer.c_str(), "sent %lld %lf", &sent, &seconds) != 2 || seconds <= 0) {
            Fail("the flood sender answered \"" + answer + "\"");
        }
        r.flooded = sent;
        r.floodedRate = static_cast<double>(sent) / seconds;
    }
    const fakedi::Log log = stick.CallsFrom(logFrom);
    const std::vector<int64_t> ticks = TickTimes(log, Modes[1], from, to);
    std::vector<double> periods;
    for (size_t i = 1; i < ticks.size(); ++i) {
        periods.push_back(Ms(ticks[i] - ticks[i - 1]));
    }
    r.ticks = ticks.size();
    r.p99 = SpreadOf(periods).p99;
    r.updates =
        static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const fakedi::Call& c) {
            return c.method == Method::SetParameters && c.flags == DIEP_TYPESPECIFICPARAMS;
        }));
    // Each sweep step moves the spring's target.
    for (size_t i = 0; i < changes.size(); ++i) {
        const int64_t until = i + 1 < changes.size() ? changes[i + 1] : to;
        const auto update = std::find_if(log.begin(), log.end(), [&](const fakedi::Call& c) {
            return IsCoupledSpringUpdate(c) && c.time >= changes[i] && c.time < until;
        });
        if (update != log.end()) {
            r.recordToSpring.push_back(Ms(update->time - changes[i]));
        }
    }
    CloseHandle(thread);
    if (program.Quit() != 0) {
        Fail("a coupled program did not end well");
    }
    if (msfs != nullptr) {
        msfs->Feed(false);
        // No other program may find the double beside it.
        DeleteFileW(beside.c_str());
    }
    return r;
}

// `each`: what the simulator sends, "datagram" or "record".
void PrintCouplingRun(const char* what, const CouplingRun& r, const CouplingRun* off,
                      const char* each = "datagram") {
    const double cpuPerTick = r.cpu.processMs / static_cast<double>(r.ticks);
    printf("  %s\n    %zu ticks in %.3f s = %.2f ticks/s, p99 period %.2f ms; CPU/tick %.1f us",
           what, r.ticks, r.seconds, static_cast<double>(r.ticks) / r.seconds, r.p99,
           cpuPerTick * 1000.0);
    if (off != nullptr) {
        printf(" = %.2f x the coupling off",
               cpuPerTick / (off->cpu.processMs / static_cast<double>(off->ticks)));
    }
    printf("\n    socket calls: %lld = %.2f per tick", static_cast<long long>(r.socketCalls),
           static_cast<double>(r.socketCalls) / static_cast<double>(r.ticks));
    printf("\n    heap calls: %s = %.3f per tick", HeapText(r.heap).c_str(),
           static_cast<double>(Total(r.heap)) / static_cast<double>(r.ticks));
    if (r.replies > 0) {
        printf(", %.3f per %s (%d %ss, %.1f/s, %zu coupled updates)",
               static_cast<double>(Total(r.heap)) / (r.replies + static_cast<double>(r.flooded)),
               each, r.replies, each, r.replies / r.seconds, r.updates);
    }
    if (r.flooded > 0) {
        printf("\n    flood: %lld junk datagrams sent natively = %.0f/s",
               static_cast<long long>(r.flooded), r.floodedRate);
    }
    printf("\n    %s\n", CpuText(r.cpu, r.seconds).c_str());
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 10) {
        fprintf(stderr,
                "usage: %s PROGRAM VIRTUAL-DINPUT8 IDLE-LOOP HEAP-PROBE CPU CORES OS WINE "
                "FLOOD-CONTROL-PORT\n",
                argv[0]);
        return 2;
    }
    floodControl = static_cast<uint16_t>(atoi(argv[9]));
    RunningProgram::programPath = WindowsPath(argv[1]);
    RunningProgram::joystickPath = WindowsPath(argv[2]);
    const std::wstring idleLoop = WindowsPath(argv[3]);
    const std::wstring probe = WindowsPath(argv[4]);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    qpcFrequency = frequency.QuadPart;

    printf("Quelna benchmark\n");
    printf("machine: %s, %s cores, %s, %s\n", argv[5], argv[6], argv[7], argv[8]);
    printf("timer: QueryPerformanceCounter at %lld Hz; high-resolution waitable timer %s\n",
           qpcFrequency,
           HighResolutionTimer() ? "available (the 50 ms pause uses it)"
                                 : "missing (the 50 ms pause falls back to Sleep)");
    const long long exeBytes =
        PrintProgram(RunningProgram::programPath, RunningProgram::joystickPath);
    CheckHeapCounting(probe, RunningProgram::joystickPath);
    fflush(stdout);

    // What the prefix's own processes cost the wineserver with no program started.
    const DWORD wineserver = Wineserver();
    const double rest0 = RunMs(wineserver);
    Sleep(MeasureMs);
    printf("wineserver with no program started: %.2f ms CPU in %.0f s\n", RunMs(wineserver) - rest0,
           MeasureMs / 1000.0);

    VirtualJoystick stick;
    if (!stick.Attached()) {
        Fail("cannot map the virtual joystick's world");
    }
    if (!AddBenchDevices()) {
        Fail("cannot add the virtual devices");
    }
    stick.SetAxes(Stick, 32767, 32767);
    {
        fakedi::core::Guard guard;
        fakedi::world->countHeapCalls = true;
    }
    RunningProgram program(L"quelna", &stick);
    // The initial settings with the trim button on the collective's first button.
    std::vector<unsigned char> settings = InitialSettingsFile;
    settings[4] = Collective;
    program.WriteSettingsFile(settings);
    const HeapCounts startHeap = HeapCalls();
    if (!program.Start()) {
        Fail("the program did not start");
    }
    Await(
        stick, 0, [](const fakedi::Log& log) { return FindMethod(log, Method::Poll) != NotFound; },
        "the first tick; was the virtual joystick loaded?");
    const HeapCounts startedHeap = Minus(HeapCalls(), startHeap);
    Sleep(WarmUpMs);
    const DWORD threadId = GetWindowThreadProcessId(program.Window(), nullptr);
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
    if (thread == nullptr) {
        Fail("cannot open the program's thread");
    }
    const std::wstring exe = CurrentDirectory() + L"\\quelna\\quelna.exe";
    const CpuClock clock{UnixProcessOf(exe), thread, Wineserver()};
    printf("program: %d import slots redirected to the heap counters; start-up to the first "
           "tick: %s\n\n",
           fakedi::world->heapHooks, HeapText(startedHeap).c_str());

    IdleLoop idle = StartIdleLoop(idleLoop, L"Idle loop");
    Sleep(WarmUpMs);
    printf("%-13s %6s %8s %7s %7s %7s %9s %9s %6s %9s %6s %9s\n", "mode", "ticks", "ticks/s",
           "median", "p99", "max", "CPU/tick", "bare loop", "ratio", "same calls", "ratio", "heap");
    printf("%-13s %6s %8s %7s %7s %7s %9s %9s %6s %9s %6s %9s\n", "", "(10 s)", "", "period",
           "period", "period", "", "CPU/pause", "", "CPU/pause", "", "calls/tick");
    printf("%-13s %6s %8s %7s %7s %7s %9s %9s %6s %9s %6s %9s\n", "", "", "", "ms", "ms", "ms",
           "us", "us", "", "us", "", "");
    std::vector<std::pair<const Mode*, std::vector<double>>> latencies;
    struct Summary {
        const Mode* mode;
        double ticksPerSecond;
        double p99;
        double ratioBare;
        double ratioSame;
        double heapPerTick;
    };
    std::vector<Summary> summaries;
    for (const Mode& mode : Modes) {
        const size_t chosen = stick.LogLength();
        program.Command(mode.command);
        // A trimmer command sends the settings to the effects, the damper last.
        Await(
            stick, chosen,
            [](const fakedi::Log& log) {
                return Find(log, Method::SetParameters, DamperOn(Stick)) != NotFound;
            },
            std::string("the switch to ") + mode.name);
        // Past the tick that made the switch, and two whole ticks after it.
        Sleep(4 * TickMs);
        const std::wstring calls = TickCalls(stick.CallsFrom(chosen), mode);
        IdleLoop same = StartSameCallsLoop(idleLoop, RunningProgram::joystickPath, calls, stick);
        Sleep(WarmUpMs);
        const ModeResult r = MeasureMode(stick, clock, idle, same, mode);
        EndIdleLoop(same);
        const bool ticksSeen = mode.instant || mode.progressive;
        // Without a trimmer a tick makes no call but a Poll of the stick every 18 ticks, the
        // look for a loss: the idle loop's pauses stand in for them.
        const double ticks =
            static_cast<double>(ticksSeen ? static_cast<LRESULT>(r.ticks) : r.idlePauses);
        const double cpuPerTick = r.cpu.processMs / ticks;
        const double idlePerPause = r.idleCpu.processMs / static_cast<double>(r.idlePauses);
        const double samePerPause = r.sameCpu.processMs / static_cast<double>(r.samePauses);
        char tickText[16];
        char rateText[16];
        snprintf(tickText, sizeof tickText, ticksSeen ? "%.0f" : "(%.0f)", ticks);
        snprintf(rateText, sizeof rateText, ticksSeen ? "%.2f" : "(%.2f)", ticks / r.seconds);
        auto ms = [](double v) {
            char text[16] = "-";
            if (!std::isnan(v)) {
                snprintf(text, sizeof text, "%.2f", v);
            }
            return std::string(text);
        };
        const double heapPerTick = static_cast<double>(Total(r.heap)) / ticks;
        printf("%-13s %6s %8s %7s %7s %7s %9.1f %9.1f %6.2f %10.1f %6.2f %9.3f\n", mode.name,
               tickText, rateText, ms(r.periods.median).c_str(), ms(r.periods.p99).c_str(),
               ms(r.periods.max).c_str(), cpuPerTick * 1000.0, idlePerPause * 1000.0,
               cpuPerTick / idlePerPause, samePerPause * 1000.0, cpuPerTick / samePerPause,
               heapPerTick);
        summaries.push_back({&mode, ticks / r.seconds, r.periods.p99, cpuPerTick / idlePerPause,
                             cpuPerTick / samePerPause, heapPerTick});
        printf("    %.3f s: program %s; heap calls: %s\n", r.seconds,
               CpuText(r.cpu, r.seconds).c_str(), HeapText(r.heap).c_str());
        printf("    bare loop: %ld pauses, CPU %.2f ms (main thread by GetThreadTimes: %.0f ms)\n",
               static_cast<long>(r.idlePauses), r.idleCpu.processMs, r.idleCpu.threadMs);
        printf("    same calls (%s): %ld pauses, CPU %.2f ms\n",
               calls.empty() ? "none" : Narrow(calls).c_str(), static_cast<long>(r.samePauses),
               r.sameCpu.processMs);
        fflush(stdout);
        if (mode.instant) {
            latencies.emplace_back(&mode, ReleaseLatencies(stick));
        }
    }
    EndIdleLoop(idle);
    printf("(design: 20 ticks/s, 0 heap calls per tick. In brackets: the mode None makes no "
           "DirectInput call in its ticks but a Poll every 18, so its ticks are not seen; the idle "
           "loop's pauses in the "
           "same 10 s stand in for them)\n\n");

    printf("trim button release to re-centring SetParameters (%d releases each):\n", Releases);
    for (const auto& [mode, values] : latencies) {
        const Spread s = SpreadOf(values);
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        printf("  %-14s median %.2f ms, max %.2f ms (min %.2f ms)\n", mode->name, s.median, *high,
               *low);
    }

    const Mode& last = Modes[std::size(Modes) - 1];
    printf("\n\"&Init DirectInput\" cycle in mode %s (%d cycles), first Unacquire to last Start:\n",
           last.name, InitCycles);
    std::vector<double> totals;
    for (int c = 0; c < InitCycles; ++c) {
        const InitCycle cycle = ReinitializeOnce(stick, program, last);
        totals.push_back(cycle.totalMs);
        printf("  cycle %d: %.2f ms (after the release, with the settings save: %.2f ms; after "
               "the acquisition: %.2f ms); heap calls: %s\n",
               c + 1, cycle.totalMs, cycle.afterReleaseMs, cycle.afterAcquireMs,
               HeapText(cycle.heap).c_str());
    }
    const Spread cycles = SpreadOf(totals);
    printf("  median %.2f ms, max %.2f ms\n", cycles.median, cycles.max);

    const DWORD exitCode = program.Quit();
    printf("\nprogram ended with exit code %lu; %u calls logged, %u dropped\n", exitCode,
           fakedi::world->callCount, fakedi::world->callsDropped);
    CloseHandle(thread);

    printf("\nsimulator coupling, mode Instantaneous, %.0f s each, airspeed swept every %lu ms:\n",
           MeasureMs / 1000.0, SweepStepMs);
    const CouplingRun off = RunCoupling(stick, L"quelna-off", nullptr, FloodFrom::None);
    PrintCouplingRun("coupling off", off, nullptr);
    const CouplingRun automatic =
        RunCoupling(stick, L"quelna-auto", nullptr, FloodFrom::None, nullptr, true);
    PrintCouplingRun("Automatic, no simulator answering", automatic, &off);
    TestXPlane xplane;
    const CouplingRun live = RunCoupling(stick, L"quelna-xplane", &xplane, FloodFrom::None);
    PrintCouplingRun("X-Plane live, 20 replies/s", live, &off);
    TestXPlane otherPort;
    if (otherPort.AnswerFromNewPort() == 0) {
        Fail("the test X-Plane found no port to answer from");
    }
    const CouplingRun answered =
        RunCoupling(stick, L"quelna-other-port", &otherPort, FloodFrom::None);
    PrintCouplingRun("X-Plane live, 20 replies/s from another port than it is asked at", answered,
                     &off);
    TestXPlane flooded;
    const CouplingRun flood =
        RunCoupling(stick, L"quelna-flood", &flooded, FloodFrom::OtherAddress);
    PrintCouplingRun("X-Plane live under a flood of junk from another address", flood, &off);
    TestXPlane spoofed;
    const CouplingRun junk = RunCoupling(stick, L"quelna-junk", &spoofed, FloodFrom::XPlaneAddress);
    PrintCouplingRun("X-Plane live under a flood of junk from X-Plane's own address and port", junk,
                     &off);
    printf("(design: 0 heap calls per tick and per datagram while live; CPU/tick live at most "
           "1.2 x off; at least 19 ticks/s under a flood of %d datagrams/s)\n",
           FloodRate);
    TestMsfs testMsfs(MsfsRecordPeriodMs);
    if (!testMsfs.Attached()) {
        Fail("no world for the SimConnect double");
    }
    const CouplingRun msfs =
        RunCoupling(stick, L"quelna-msfs", nullptr, FloodFrom::None, &testMsfs);
    PrintCouplingRun("MSFS live through the SimConnect double", msfs, &off, "record");
    const Spread toSpring = SpreadOf(msfs.recordToSpring);
    const double msfsHeapPerRecord =
        static_cast<double>(Total(msfs.heap)) / std::max(msfs.replies, 1);
    printf("    record -> spring update over %zu airspeed changes: median %.2f ms, p99 %.2f ms, "
           "max %.2f ms\n",
           msfs.recordToSpring.size(), toSpring.median, toSpring.p99, toSpring.max);
    printf("(design: ticks/s and p99 as with the coupling off; 0 heap calls per tick and per "
           "record; record -> spring update at most one tick + 5 ms = 55 ms)\n");

    // One line per mode for scripts; "-" where a mode has no such figure.
    printf("\n");
    for (const Summary& sum : summaries) {
        std::string release = "-";
        for (const auto& [mode, values] : latencies) {
            if (mode == sum.mode) {
                char text[16];
                snprintf(text, sizeof text, "%.1f",
                         *std::max_element(values.begin(), values.end()));
                release = text;
            }
        }
        char p99[16] = "-";
        if (!std::isnan(sum.p99)) {
            snprintf(p99, sizeof p99, "%.1f", sum.p99);
        }
        printf("summary mode=%s ticks_per_s=%.2f p99_ms=%s cpu_ratio_bare=%.2f "
               "cpu_ratio_same_calls=%.2f heap_per_tick=%g release_max_ms=%s exe_bytes=%lld\n",
               sum.mode->name, sum.ticksPerSecond, p99, sum.ratioBare, sum.ratioSame,
               sum.heapPerTick, release.c_str(), exeBytes);
    }
    auto perTick = [](const CouplingRun& r) {
        return r.cpu.processMs / static_cast<double>(r.ticks);
    };
    printf(
        "summary coupling live_cpu_ratio=%.2f live_heap_per_tick=%g live_heap_per_datagram=%g "
        "flood_ticks_per_s=%.2f flood_datagrams_per_s=%.0f xplane_junk_ticks_per_s=%.2f "
        "xplane_junk_p99_ms=%.1f xplane_junk_datagrams_per_s=%.0f other_port_ticks_per_s=%.2f "
        "other_port_cpu_ratio=%.2f other_port_heap_per_tick=%g other_port_heap_per_datagram=%g\n",
        perTick(live) / perTick(off),
        static_cast<double>(Total(live.heap)) / static_cast<double>(live.ticks),
        static_cast<double>(Total(live.heap)) / live.replies,
        static_cast<double>(flood.ticks) / flood.seconds, flood.floodedRate,
        static_cast<double>(junk.ticks) / junk.seconds, junk.p99, junk.floodedRate,
        static_cast<double>(answered.ticks) / answered.seconds, perTick(answered) / perTick(off),
        static_cast<double>(Total(answered.heap)) / static_cast<double>(answered.ticks),
        static_cast<double>(Total(answered.heap)) / answered.replies);
    printf("summary auto ticks_per_s=%.2f p99_ms=%.1f cpu_ratio=%.2f socket_calls_per_tick=%.2f "
           "off_socket_calls_per_tick=%.2f heap_per_tick=%g\n",
           static_cast<double>(automatic.ticks) / automatic.seconds, automatic.p99,
           perTick(automatic) / perTick(off),
           static_cast<double>(automatic.socketCalls) / static_cast<double>(automatic.ticks),
           static_cast<double>(off.socketCalls) / static_cast<double>(off.ticks),
           static_cast<double>(Total(automatic.heap)) / static_cast<double>(automatic.ticks));
    printf("summary msfs ticks_per_s=%.2f p99_ms=%.1f cpu_ratio=%.2f heap_per_tick=%g "
           "heap_per_record=%g records_per_s=%.1f record_to_spring_max_ms=%.1f\n",
           static_cast<double>(msfs.ticks) / msfs.seconds, msfs.p99, perTick(msfs) / perTick(off),
           static_cast<double>(Total(msfs.heap)) / static_cast<double>(msfs.ticks),
           msfsHeapPerRecord, msfs.replies / msfs.seconds, toSpring.max);
    return exitCode == 0 ? 0 : 1;
}
