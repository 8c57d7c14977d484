// Times the built quelna.exe on the real stack (Wine's own DirectInput with the virtual HID
// stick), as the stick's driver sees it: the time from the trim button's release in an input
// report to the spring's re-centring report, over 20 releases; the time from a reply of the
// test X-Plane to the coupled spring's report, over 200 replies; and the CPU time of one tick
// of the progressive trimmer, beside idle_loop.exe making the same DirectInput calls. It
// measures and prints; it does not judge.
//   quelna_hid_bench PROGRAM IDLE-LOOP
#include "hid_program.h"
#include "idle_loop.h"
#include "linux_cpu.h"
#include "test_xplane.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Releases = 20;
constexpr int Replies = 200;
constexpr DWORD MeasureMs = 10000;
constexpr DWORD WarmUpMs = 2000;
constexpr int IdleLoopSeconds = 30; // longer than its measure; it is closed after it
constexpr uint8_t Instantaneous = 1;
constexpr uint8_t Progressive = 2;

[[noreturn]] void Fail(const std::string& what) {
    fprintf(stderr, "quelna_hid_bench: %s\n", what.c_str());
    fflush(stdout);
    exit(1);
}

// Waits for `done` on the stick's events from `from` on, or gives up the benchmark.
HidEvents Await(const HidLog& log, size_t from, const std::function<bool(const HidEvents&)>& done,
                const std::string& what) {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    do {
        HidEvents events = log.From(from);
        if (done(events)) {
            return events;
        }
        Sleep(5);
    } while (GetTickCount64() < deadline);
    Fail("waited in vain for " + what);
}

HidEvents AwaitStarts(const HidLog& log, size_t from, size_t count, const std::string& what) {
    return Await(
        log, from, [&](const HidEvents& e) { return CountOf(e, "start 1") >= count; }, what);
}

std::unique_ptr<RunningProgram> StartQuelna(const char* name, int row, uint8_t mode,
                                            const HidLog& log,
                                            const std::vector<unsigned char>& companion = {}) {
    auto program =
        std::make_unique<RunningProgram>(std::wstring(name, name + strlen(name)), nullptr);
    program->WriteSettingsFile(HidSettingsFile(row, 0, 45, 80, 0, false, mode));
    if (!companion.empty()) {
        program->WriteSettingsFile(companion, L"opt.ini");
    }
    const size_t from = log.Length();
    if (!program->Start()) {
        Fail("the program did not start");
    }
    Await(
        log, from, [](const HidEvents& e) { return CountOf(e, "start 3") >= 1; },
        "the program's three effects");
    return program;
}

// The release's input report and the first set-condition report after it, in ms.
double ReleaseToRecentreMs(const HidEvents& events) {
    const HidEvent* released = nullptr;
    for (const HidEvent& event : events) {
        const auto input = InputOf(event);
        if (released == nullptr && input && (input->buttons & 1) == 0) {
            released = &event;
        }
        if (released != nullptr && ConditionOf(event)) {
            return static_cast<double>(event.microseconds - released->microseconds) / 1000.0;
        }
    }
    Fail("no release followed by a re-centring report");
}

void MeasureLatency(int row) {
    HidInput stick(HidDevice::Stick);
    const HidLog log(HidDevice::Stick);
    auto program = StartQuelna("latency", row, Instantaneous, log);
    std::vector<double> ms;
    for (int i = 0; i < Releases; ++i) {
        size_t from = log.Length();
        stick.SetButton(0, true);
        AwaitStarts(log, from, 1, "the slack spring");
        stick.SetAxes(static_cast<uint16_t>(20000 + 1000 * i),
                      static_cast<uint16_t>(40000 - 900 * i));
        // The slack spring was sent by a tick that has just run: the release waits a part of
        // the tick's 50 ms, another each time, so that the releases fall all over the tick.
        Sleep(static_cast<DWORD>(i * 50 / Releases));
        from = log.Length();
        stick.SetButton(0, false);
        ms.push_back(ReleaseToRecentreMs(AwaitStarts(log, from, 1, "the re-centred spring")));
    }
    program->Quit();
    std::sort(ms.begin(), ms.end());
    printf("trim release to re-centre report, %d releases: median %.1f ms, max %.1f ms "
           "(min %.1f ms)\n",
           Releases, (ms[Releases / 2 - 1] + ms[Releases / 2]) / 2, ms.back(), ms.front());
}

// The median, the 99th percentile (nearest rank) and the extremes of the sorted figures.
void PrintSpread(const char* what, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    printf("%s, %zu: median %.1f ms, p99 %.1f ms, max %.1f ms (min %.1f ms)\n", what, n,
           (ms[(n - 1) / 2] + ms[n / 2]) / 2, ms[(99 * n + 99) / 100 - 1], ms.back(), ms.front());
}

// The coupled program, its spring moved by each reply of the test X-Plane, which answers only
// when asked: from the reply's going out to the stick's first set-condition report after it.
// The airspeed takes turns between 60 and 70 knots, one step of the curve that the slew lets
// through in one tick, and the replies come 100 to 149 ms apart, within the 250 ms that keep
// the coupling live and all over the 50 ms tick.
void MeasureCouplingLatency(int row) {
    TestXPlane xplane;
    xplane.SetSilent(true);
    const HidLog log(HidDevice::Stick);
    auto program =
        StartQuelna("coupling", row, Instantaneous, log, XPlaneCompanionFile(xplane.Port()));
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (xplane.SendReply({60.0f, false, false}) == 0) {
        if (GetTickCount64() > deadline) {
            Fail("the program did not subscribe to the test X-Plane");
        }
        Sleep(10);
    }
    std::vector<double> ms;
    for (int i = 1; i <= Replies; ++i) {
        Sleep(100 + static_cast<DWORD>(i * 7 % 50));
        const size_t from = log.Length();
        const int64_t sent = xplane.SendReply({i % 2 ? 70.0f : 60.0f, false, false});
        const HidEvents events = Await(
            log, from,
            [](const HidEvents& e) {
                return std::any_of(e.begin(), e.end(),
                                   [](const HidEvent& event) { return ConditionOf(event); });
            },
            "the spring's report after reply " + std::to_string(i));
        const auto report = std::find_if(events.begin(), events.end(),
                                         [](const HidEvent& e) { return ConditionOf(e); });
        ms.push_back(static_cast<double>(report->microseconds - sent) / 1000.0);
    }
    program->Quit();
    PrintSpread("X-Plane reply to the coupled spring's report, replies", ms);
}

struct TickCost {
    double cpuMs;
    long ticks;
};

// The progressive trimmer's tick sends the spring, unchanged, as one "start 1" report: the
// reports count the ticks.
TickCost MeasureProgram(int row) {
    const HidLog log(HidDevice::Stick);
    auto program = StartQuelna("ticks", row, Progressive, log);
    Sleep(WarmUpMs);
    const DWORD pid = LinuxProcessOf(program->File(L"quelna.exe"));
    if (pid == 0) {
        Fail("no Linux process runs the program");
    }
    const size_t from = log.Length();
    const double cpu0 = RunMs(pid);
    Sleep(MeasureMs);
    const double cpu1 = RunMs(pid);
    const size_t to = log.Length();
    program->Quit();
    HidEvents events = log.From(from);
    events.resize(std::min(events.size(), log.From(from).size() - log.From(to).size()));
    return {cpu1 - cpu0, static_cast<long>(CountOf(events, "start 1"))};
}

// The loop acquires the throttle too, as the program acquires every controller it lists: an
// acquired HID device costs its process the reading of its reports.
TickCost MeasureIdleLoop(const std::wstring& exe, int row, int throttleRow) {
    const std::wstring r = std::to_wstring(row);
    std::wstring commandLine = L"\"" + exe + L"\" " + std::to_wstring(IdleLoopSeconds) +
                               L" \"Real-stack loop\" A" + std::to_wstring(throttleRow) + L" P" +
                               r + L" G" + r + L" S" + r;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        Fail("cannot start " + Narrow(exe));
    }
    Sleep(WarmUpMs);
    HWND window = FindWindowW(IdleLoopClass, L"Real-stack loop");
    const DWORD pid = LinuxProcessOf(exe);
    if (window == nullptr || pid == 0) {
        Fail("idle_loop.exe shows no window or runs in no Linux process");
    }
    const LRESULT ticks0 = SendMessageW(window, IdleLoopCountMessage, 0, 0);
    const double cpu0 = RunMs(pid);
    Sleep(MeasureMs);
    const double cpu1 = RunMs(pid);
    const LRESULT ticks1 = SendMessageW(window, IdleLoopCountMessage, 0, 0);
    PostMessageW(window, WM_CLOSE, 0, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return {cpu1 - cpu0, static_cast<long>(ticks1 - ticks0)};
}

void PrintTick(const char* what, const TickCost& cost) {
    printf("%-44s %6.1f ms CPU in %ld ticks: %.3f ms per tick\n", what, cost.cpuMs, cost.ticks,
           cost.ticks > 0 ? cost.cpuMs / static_cast<double>(cost.ticks) : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s PROGRAM IDLE-LOOP\n", argv[0]);
        return 2;
    }
    RunningProgram::programPath = WindowsPath(argv[1]);
    const std::wstring idleLoop = WindowsPath(argv[2]);
    const std::vector<std::wstring> listed = ListGameControllers();
    const int row = RowIn(listed, HidDevice::Stick);
    const int throttleRow = RowIn(listed, HidDevice::Throttle);
    if (row < 0 || throttleRow < 0 || !WaitForHidInterface(HidDevice::Stick, true, 10000)) {
        Fail("the virtual stick or throttle is not there");
    }
    printf("Quelna on Wine's own DirectInput with the virtual HID stick\n");
    MeasureLatency(row);
    MeasureCouplingLatency(row);
    PrintTick("quelna.exe, progressive trimmer", MeasureProgram(row));
    PrintTick("idle_loop.exe, the same calls (A P G S)",
              MeasureIdleLoop(idleLoop, row, throttleRow));
    return 0;
}
