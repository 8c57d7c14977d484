/*
 * Sends text lines over loopback UDP from a worker thread, one per period, built from whatever
 * values a test set last. The test thread and the worker share those values and the silence switch
 * under one mutex, while the stop flag and the line count are atomic. Winsock, the port and the
 * socket must be ready before the worker starts, and destruction joins it before closing the
 * socket.
 */
#include "test_flightgear.h"

#include "test_udp.h"

#include <cstdio>

namespace {

constexpr DWORD SendPeriod = 33; // ms: the protocol's 30 lines a second
constexpr double SimStep = 0.033;

} // namespace

TestFlightGear::TestFlightGear() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    port_ = FreeLoopbackPort();
    socket_ = BoundSocket(INADDR_LOOPBACK, 0);
    thread_ = std::thread([this] { Run(); });
}

TestFlightGear::~TestFlightGear() {
    StopSimulator(stop_, thread_, {socket_});
}

void TestFlightGear::SetValues(const FlightGearValues& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = values;
}

void TestFlightGear::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

void TestFlightGear::Run() {
    while (!stop_) {
        std::string line;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const FlightGearValues& v = values_;
            if (!silent_) {
                // Time moves by a fixed step per line, not by the clock: 100 moving lines add 3.3
                // s. It holds its value while stopped and resumes from there.
                if (!v.clockStands && !v.clockFrozen && !v.starting) {
                    simTime_ += SimStep;
                }
                char text[256];
                if (v.starting) {
                    snprintf(text, sizeof text, "quelna,1,0.000,0.00,0.00,0.000,0,0,0,%s\n",
                             v.aircraft.c_str());
                } else {
                    snprintf(text, sizeof text, "quelna,1,%.3f,%.2f,%.2f,%.3f,%d,%d,%d,%s\n",
                             simTime_, v.knots, v.agl, v.vs, v.clockFrozen, v.masterFrozen,
                             v.onWheels, v.aircraft.c_str());
                }
                line = text;
            }
        }
        // Sent after the lock is released, so a setter does not wait for the network. The line
        // stays empty while silent.
        if (!line.empty()) {
            SendToLoopback(socket_, port_, line);
            ++sent_;
        }
        Sleep(SendPeriod);
    }
}
