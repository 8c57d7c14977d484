// A test MSFS behind the SimConnect double: a world of its own, named in this process's
// environment so that a quelna.exe started from here answers from it, and a thread that feeds
// flight records, and the TITLE once a second, to whichever connection is open.
#pragma once

#include "simconnect_double.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestMsfs {
public:
    // `periodMs` between two flight records while fed.
    explicit TestMsfs(uint32_t periodMs = 50);
    ~TestMsfs();
    TestMsfs(const TestMsfs&) = delete;
    TestMsfs& operator=(const TestMsfs&) = delete;

    bool Attached() const {
        return attached_;
    }
    // The values of the flight records fed from now on; the vertical speed in feet a second, up
    // positive, as MSFS gives it.
    void SetFlight(double knots, bool onGround, double feetPerSecond = 0.0);
    // The TITLE fed once a second; empty for none.
    void SetTitle(const std::string& title);
    // Feeding on or off: off, the data stops as in a crash.
    void Feed(bool on);
    // Silenced, MSFS answers nothing and refuses every Open, as after a crash, until it speaks
    // again.
    void Silence(bool on);
    // One record more, after those already queued; false when the queue is full.
    bool Queue(const fakesc::Record& record);
    // The performance counter's time at which the first record with the values of the last
    // SetFlight was queued; 0 while none was.
    int64_t ChangeQueuedAt();
    uint64_t RecordsFed() const {
        return fed_;
    }

    std::vector<fakesc::Call> Calls() const;
    // Waits until the log holds `count` calls that `is` picks; false, with a failure naming
    // `what` and the calls, when it did not within the time.
    bool AwaitCalls(const std::function<bool(const fakesc::Call&)>& is, size_t count,
                    const std::string& what, uint32_t timeoutMs = 15000) const;
    // Waits for the n-th connection, sends it its OPEN record and waits for its nine
    // definitions, requests and subscriptions.
    bool Connect(uint32_t connection);

private:
    void Run();

    bool attached_ = false;
    uint32_t periodMs_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> feeding_{false};
    std::atomic<uint64_t> fed_{0};
    std::mutex mutex_; // the values below
    double knots_ = 0.0;
    bool onGround_ = false;
    double feetPerSecond_ = 0.0;
    std::string title_;
    int64_t changeQueuedAt_ = 0;
    std::thread thread_;
};

// The calls of that connection of these functions, as they were made.
std::vector<fakesc::Call> CallsOf(const std::vector<fakesc::Call>& calls, uint32_t connection,
                                  std::initializer_list<fakesc::Function> functions);
std::string DescribeCall(const fakesc::Call& call);
