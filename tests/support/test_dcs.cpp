/*
 * Plays a DCS export by sending lines of flight values over loopback UDP from a thread of its own.
 * The constructor starts that thread last, once port and socket are ready. Setters and thread
 * share the values under one mutex, which is released before sending and sleeping.
 */
#include "test_dcs.h"

#include "test_udp.h"

#include <cstdio>

namespace {

constexpr DWORD SendPeriod = 20; // ms: 50 datagrams a second
// SendPeriod in seconds, so model time keeps roughly to real time.
constexpr double ModelStep = 0.02;

std::string Line(const DcsValues& values, double modelTime) {
    char text[600];
    snprintf(text, sizeof text, "QUELNA1 t=%.3f ias=%.3f agl=%.3f vs=%.3f name=%s", modelTime,
             values.ias, values.agl, values.vs, values.name.c_str());
    return text;
}

} // namespace

TestDcs::TestDcs() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    port_ = FreeLoopbackPort();
    socket_ = BoundSocket(INADDR_LOOPBACK, 0);
    nameSince_ = NowUs();
    thread_ = std::thread([this] { Run(); });
}

TestDcs::~TestDcs() {
    StopSimulator(stop_, thread_, {socket_});
}

void TestDcs::SetValues(const DcsValues& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    // New numbers under the same name leave the time alone; only another name restarts it.
    if (values.name != values_.name) {
        nameSince_ = NowUs();
    }
    values_ = values;
}

void TestDcs::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

void TestDcs::SendLine(const DcsValues& values, double modelTime) {
    SendToLoopback(socket_, port_, Line(values, modelTime));
    ++sent_;
}

void TestDcs::SendJunk(const std::string& bytes, int count) {
    for (int i = 0; i < count; ++i) {
        SendToLoopback(socket_, port_, bytes);
    }
}

int64_t TestDcs::NameSince() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nameSince_;
}

void TestDcs::Run() {
    while (!stop_) {
        std::string line;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!silent_) {
                if (!values_.paused) {
                    modelTime_ += ModelStep;
                }
                line = Line(values_, modelTime_);
            }
        }
        // An empty line means silent, as Line always writes some text.
        if (!line.empty()) {
            SendToLoopback(socket_, port_, line);
            ++sent_;
        }
        Sleep(SendPeriod);
    }
}
