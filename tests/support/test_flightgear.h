// A test FlightGear, written from the generic protocol's line that Quelna's protocol file makes:
// from a thread of the test process it sends Quelna the line 30 times a second, with scripted
// values and the sim time going on, and the zeros of a start before the flight model runs.
//
//   TestFlightGear fg;                      // to 127.0.0.1, a port of its own
//   ... the program's companion file names FlightGearPort=fg.Port() ...
//   fg.SetValues({73, 150, 0});             // what the next lines say
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct FlightGearValues {
    double knots;
    double agl; // m
    double vs;  // m/s, up positive
    std::string aircraft = "c172p";
    bool clockFrozen = false;
    bool masterFrozen = false;
    bool onWheels = false;
    bool clockStands = false; // the sim time stands still, the lines go on
    bool starting = false;    // the zeros before the flight model starts
};

class TestFlightGear {
public:
    TestFlightGear();
    ~TestFlightGear();
    TestFlightGear(const TestFlightGear&) = delete;
    TestFlightGear& operator=(const TestFlightGear&) = delete;

    uint16_t Port() const {
        return port_;
    }
    void SetValues(const FlightGearValues& values);
    // Silent, it sends nothing.
    void SetSilent(bool silent);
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
    std::mutex mutex_;
    FlightGearValues values_ = {0, 100, 0};
    bool silent_ = false;
    double simTime_ = 0;
};
