// A test DCS export, written from the datagram's contract: from a thread of the test process it
// sends Quelna the export's line 50 times a second, with scripted values and the model time
// going on, and bad datagrams on demand.
//
//   TestDcs dcs;                           // to 127.0.0.1, a port of its own
//   ... the program's companion file names DcsPort=dcs.Port() ...
//   dcs.SetValues({43.213, 150, 0, "UH-1H"}); // what the next datagrams say
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct DcsValues {
    double ias; // m/s
    double agl; // m
    double vs;  // m/s
    std::string name;
    bool paused = false; // the model time stands still, the datagrams go on
};

class TestDcs {
public:
    TestDcs();
    ~TestDcs();
    TestDcs(const TestDcs&) = delete;
    TestDcs& operator=(const TestDcs&) = delete;

    uint16_t Port() const {
        return port_;
    }
    void SetValues(const DcsValues& values);
    // Silent, it sends nothing.
    void SetSilent(bool silent);
    // Sends one datagram with those values at that model time, silent or not.
    void SendLine(const DcsValues& values, double modelTime);
    // Sends these bytes, this many times.
    void SendJunk(const std::string& bytes, int count);
    // When the datagrams began to carry the name they carry now, on NowUs's clock.
    int64_t NameSince() const;
    int Sent() const {
        return sent_;
    }

private:
    void Run();

    uint16_t port_ = 0;
    SOCKET socket_ = INVALID_SOCKET;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    mutable std::mutex mutex_;
    DcsValues values_ = {0, 100, 0, "", false};
    bool silent_ = false;
    double modelTime_ = 0;
    int64_t nameSince_ = 0;
};
