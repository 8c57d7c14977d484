/*
 * Runs the simulator's side of a SimConnect double: a worker queues flight and title records into
 * a world found by name, and the test reads back the calls logged there. The constructor publishes
 * the name in the environment, attaches and resets the world, and only then starts the worker; the
 * destructor joins it before detaching. The mutex guards the flight values, the title and the time
 * mark, while the switches and the record count are atomic. A test usually waits in Connect first,
 * as nothing is fed until a connection is open and feeding is on.
 */
#include "test_msfs.h"

#include "sim/simconnect_records.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A full queue is none of the feed's business: the program drains 64 a tick.
constexpr uint32_t MostWaiting = 32;
constexpr uint64_t TitlePeriodMs = 1000;

// Raw ticks, so a difference must be divided by the counter's frequency to give seconds.
int64_t Counter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

uint32_t OpenConnection() {
    fakesc::Guard guard;
    return fakesc::world->open;
}

bool IsSetUp(const fakesc::Call& c) {
    return c.function == fakesc::Function::AddToDataDefinition ||
           c.function == fakesc::Function::RequestDataOnSimObject ||
           c.function == fakesc::Function::SubscribeToSystemEvent;
}

} // namespace

TestMsfs::TestMsfs(uint32_t periodMs) : periodMs_(periodMs) {
    // The process id keeps two test processes running at once out of each other's world. A child
    // process gets its copy of the environment when it is created, so it must be started after
    // this.
    const std::wstring name = L"Local\\QuelnaTestMsfs" + std::to_wstring(GetCurrentProcessId());
    SetEnvironmentVariableW(fakesc::WorldVariable, name.c_str());
    attached_ = fakesc::AttachWorld(name.c_str());
    if (attached_) {
        fakesc::Reset();
        thread_ = std::thread([this] { Run(); });
    }
}

TestMsfs::~TestMsfs() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    SetEnvironmentVariableW(fakesc::WorldVariable, nullptr);
    fakesc::DetachWorld();
}

void TestMsfs::SetFlight(double knots, bool onGround, double feetPerSecond) {
    std::lock_guard<std::mutex> lock(mutex_);
    knots_ = knots;
    onGround_ = onGround;
    feetPerSecond_ = feetPerSecond;
    // Zero arms the mark again. It is cleared under the same lock as the values change, so a
    // record with the old values cannot set it.
    changeQueuedAt_ = 0;
}

void TestMsfs::SetTitle(const std::string& title) {
    std::lock_guard<std::mutex> lock(mutex_);
    title_ = title;
}

void TestMsfs::Feed(bool on) {
    feeding_ = on;
}

void TestMsfs::Silence(bool on) {
    fakesc::Silence(on);
}

bool TestMsfs::Queue(const fakesc::Record& record) {
    return fakesc::Queue(record);
}

int64_t TestMsfs::ChangeQueuedAt() {
    std::lock_guard<std::mutex> lock(mutex_);
    return changeQueuedAt_;
}

void TestMsfs::Run() {
    uint64_t titleAt = 0;
    while (!stop_) {
        Sleep(periodMs_);
        // The feed checks before it adds at most two records, so by itself it can take 31 waiting
        // records to 33 and then pauses until some are drained.
        if (!feeding_ || OpenConnection() == 0 || fakesc::RecordsWaiting() >= MostWaiting) {
            continue;
        }
        // Held through the queueing, so that the record and the time mark belong to the same set
        // of values.
        std::lock_guard<std::mutex> lock(mutex_);
        if (fakesc::Queue(fakesc::FlightRecord(MsfsFlightRequest, MsfsFlightDefinition, knots_,
                                               onGround_ ? 1.0 : 0.0, onGround_ ? 0.0 : 300.0,
                                               feetPerSecond_))) {
            ++fed_;
            if (changeQueuedAt_ == 0) {
                changeQueuedAt_ = Counter();
            }
        }
        const uint64_t now = GetTickCount64();
        if (!title_.empty() && now - titleAt >= TitlePeriodMs) {
            // Moved on before the title is queued, so a title that finds no room waits for the
            // next period instead of being tried again on the next pass.
            titleAt = now;
            fakesc::Queue(
                fakesc::TitleRecord(MsfsTitleRequest, MsfsTitleDefinition, title_.c_str()));
        }
    }
}

std::vector<fakesc::Call> TestMsfs::Calls() const {
    // Makes room for the largest log first, then shrinks to the number of calls actually read.
    std::vector<fakesc::Call> calls(fakesc::CallRoom);
    calls.resize(fakesc::ReadCalls(calls.data(), fakesc::CallRoom));
    return calls;
}

bool TestMsfs::AwaitCalls(const std::function<bool(const fakesc::Call&)>& is, size_t count,
                          const std::string& what, uint32_t timeoutMs) const {
    const uint64_t deadline = GetTickCount64() + timeoutMs;
    size_t found = 0;
    // The log is looked at before the time is, so even a timeout of 0 gets one check.
    do {
        const std::vector<fakesc::Call> calls = Calls();
        found = static_cast<size_t>(std::count_if(calls.begin(), calls.end(), is));
        if (found >= count) {
            return true;
        }
        Sleep(10);
    } while (GetTickCount64() < deadline);
    std::string log;
    // Reads the log afresh, so the list may show a call that came after the last count.
    for (const fakesc::Call& c : Calls()) {
        log += "\n  " + DescribeCall(c);
    }
    ADD_FAILURE() << "waited for " << what << ": " << found << " of " << count << " calls;" << log;
    return false;
}

// The order matters: the OPEN record is queued only once the log shows that this connection's Open
// succeeded. The nine calls that follow are counted together, whatever their kind or result.
bool TestMsfs::Connect(uint32_t connection) {
    const bool opened = AwaitCalls(
        [&](const fakesc::Call& c) {
            return c.function == fakesc::Function::Open && c.result == S_OK &&
                   c.connection == connection;
        },
        1, "connection " + std::to_string(connection));
    if (!opened || !Queue(fakesc::OpenRecord())) {
        return false;
    }
    return AwaitCalls(
        [&](const fakesc::Call& c) { return IsSetUp(c) && c.connection == connection; }, 9,
        "the definitions of connection " + std::to_string(connection));
}

std::vector<fakesc::Call> CallsOf(const std::vector<fakesc::Call>& calls, uint32_t connection,
                                  std::initializer_list<fakesc::Function> functions) {
    std::vector<fakesc::Call> kept;
    for (const fakesc::Call& c : calls) {
        if (c.connection == connection &&
            std::find(functions.begin(), functions.end(), c.function) != functions.end()) {
            kept.push_back(c);
        }
    }
    return kept;
}

std::string DescribeCall(const fakesc::Call& c) {
    // Indexed by the value of fakesc::Function, so the names must stay in that enum's order and a
    // new function needs its name here.
    static const char* const names[] = {"Attach",
                                        "Detach",
                                        "Open",
                                        "Close",
                                        "AddToDataDefinition",
                                        "RequestDataOnSimObject",
                                        "SubscribeToSystemEvent",
                                        "GetNextDispatch",
                                        "RequestSystemState"};
    std::string text = names[static_cast<size_t>(c.function)];
    text += " #" + std::to_string(c.connection) + " -> " +
            (c.result == S_OK ? std::string("S_OK") : std::to_string(c.result));
    if (c.text[0] != '\0') {
        text += " \"" + std::string(c.text) + "\"";
    }
    if (c.function == fakesc::Function::GetNextDispatch && c.repeats > 0) {
        // The entry itself is one call and repeats counts the further ones: repeats of 4 prints
        // x5.
        text += " x" + std::to_string(c.repeats + 1);
    }
    return text;
}
