/*
 * Plays the X-Plane side of RREF over loopback UDP. The worker waits briefly for a request,
 * updates the subscriber and its subscriptions, then lets Answer send whatever reply or share of
 * the flood is due. Test threads change the values or send single datagrams through the same
 * mutex, so a datagram is built from one consistent state. Nothing goes out before a valid request
 * has named the client. Three kinds of sender exist: the listening socket, a socket on another
 * address, and extra ports opened on demand.
 */
#include "test_xplane.h"

#include "test_udp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// 5 bytes of header, 4 of rate and 4 of index leave 400 for the path.
constexpr size_t RequestSize = 413;
// Followed by the byte's index and "]".
const std::string IcaoPath = "sim/aircraft/view/acf_ICAO[";
constexpr int FloodShare = 256;
// Under Wine each send is a round trip to its server, and on a busy machine 256 of them can
// outlast the program's 250 ms of patience: a share also ends after this long.
constexpr int64_t FloodShareUs = 10000;

// Appends one 8-byte entry, index then value, in the machine's byte order. It is copied bytewise
// because entries start at offset 5 and so are not aligned.
void Put(std::vector<uint8_t>& bytes, int32_t index, float value) {
    const size_t at = bytes.size();
    bytes.resize(at + 8);
    std::memcpy(bytes.data() + at, &index, 4);
    std::memcpy(bytes.data() + at + 4, &value, 4);
}

} // namespace

TestXPlane::TestXPlane(uint16_t port, bool start) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    port_ = port;
    if (port_ == 0) {
        port_ = FreeLoopbackPort();
    }
    if (start) {
        Start();
    }
}

TestXPlane::~TestXPlane() {
    // Joined here already, because the worker may be sending from one of ports_ through answer_.
    // The stop and join in StopSimulator then find nothing left to do.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    for (SOCKET s : ports_) {
        closesocket(s);
    }
    StopSimulator(stop_, thread_, {socket_, other_});
}

// Call it once per object: assigning to thread_ while it still holds a thread ends the process.
// After a failure, a socket that did open stays for the destructor to close.
bool TestXPlane::Start() {
    socket_ = BoundSocket(INADDR_LOOPBACK, port_, true);
    other_ = BoundSocket(0x7F000002, 0);
    // A port taken by AnswerFromNewPort before the start is kept.
    if (answer_ == INVALID_SOCKET) {
        answer_ = socket_;
    }
    if (socket_ == INVALID_SOCKET || other_ == INVALID_SOCKET) {
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TestXPlane::SetValues(const XPlaneValues& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = values;
}

void TestXPlane::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

std::vector<XPlaneRequest> TestXPlane::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void TestXPlane::Flood(int perSecond) {
    std::lock_guard<std::mutex> lock(mutex_);
    floodRate_ = perSecond;
    // The count restarts with each call, also with the one that stops the flood, so read FloodSent
    // before calling Flood(0).
    floodSent_ = 0;
    floodStart_ = NowUs();
}

// The indices 1 to 3 are fixed here and do not follow the subscriptions, so the entries only hit
// values the program asked for under those numbers.
std::vector<uint8_t> TestXPlane::Datagram(Junk kind) const {
    std::vector<uint8_t> bytes = {'R', 'R', 'E', 'F', ','};
    switch (kind) {
    case Junk::Short:
        bytes.resize(3);
        break;
    case Junk::WrongHeader:
        bytes[0] = 'D';
        Put(bytes, 1, 0.0f);
        break;
    case Junk::NaN:
        Put(bytes, 1, std::numeric_limits<float>::quiet_NaN());
        Put(bytes, 3, std::numeric_limits<float>::infinity());
        break;
    case Junk::OutOfRange:
        Put(bytes, 1, 5000.0f);
        Put(bytes, 2, 0.5f);
        Put(bytes, 3, -1.0f);
        break;
    // These bytes are well formed; what makes them junk is the socket the caller sends them from.
    case Junk::OtherAddress:
        // A reply that would take the forces elsewhere, if it were believed.
        Put(bytes, 1, 0.0f);
        Put(bytes, 3, 1.0f);
        break;
    }
    return bytes;
}

// Called with the lock held.
std::vector<uint8_t> TestXPlane::Reply(const XPlaneValues& values) const {
    // One entry per subscription, in the order they are held, so four subscriptions give 5 + 4 * 8
    // = 37 bytes. A path not known below is answered with 0.
    std::vector<uint8_t> reply = {'R', 'R', 'E', 'F', ','};
    for (const Subscription& s : subscriptions_) {
        float value = 0.0f;
        if (s.path == "sim/flightmodel/position/indicated_airspeed") {
            value = values.knots;
        } else if (s.path == "sim/time/paused") {
            value = values.paused ? 1.0f : 0.0f;
        } else if (s.path == "sim/flightmodel/failures/onground_any") {
            value = values.onGround ? 1.0f : 0.0f;
        } else if (s.path == "sim/flightmodel/position/vh_ind") {
            value = values.verticalSpeed;
        } else if (s.path.rfind(IcaoPath, 0) == 0) {
            // strtoul stops at the closing bracket. With the code "C172", the path ending in [2]
            // gives '7', sent as 55.0, and [4] is past the end and gives 0.
            const size_t byte = std::strtoul(s.path.c_str() + IcaoPath.size(), nullptr, 10);
            value = byte < values.icao.size() ? static_cast<float>(values.icao[byte]) : 0.0f;
        }
        Put(reply, s.index, value);
    }
    return reply;
}

// Goes out even while silent, and does not count in Replies.
int64_t TestXPlane::SendReply(const XPlaneValues& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!haveClient_) {
        return 0;
    }
    const std::vector<uint8_t> reply = Reply(values);
    FILETIME now;
    // Taken before the send, so that the time is not later than the datagram's arrival.
    GetSystemTimePreciseAsFileTime(&now);
    if (!Send(reply, answer_)) {
        return 0;
    }
    // FILETIME counts units of 100 ns, so ten of them make a microsecond.
    return static_cast<int64_t>(
        (static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) / 10);
}

int TestXPlane::SendJunk(Junk kind, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::vector<uint8_t> bytes = Datagram(kind);
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        sent += Send(bytes, kind == Junk::OtherAddress ? other_ : answer_) ? 1 : 0;
    }
    return sent;
}

// Called with the lock held.
SOCKET TestXPlane::NewPort() {
    // Shared, as the socket at X-Plane's port: the benchmark's native flood may send from it.
    const SOCKET s = BoundSocket(INADDR_LOOPBACK, 0, true);
    if (s != INVALID_SOCKET) {
        ports_.push_back(s);
    }
    return s;
}

uint16_t TestXPlane::AnswerFromNewPort() {
    std::lock_guard<std::mutex> lock(mutex_);
    const SOCKET s = NewPort();
    if (s == INVALID_SOCKET) {
        return 0;
    }
    answer_ = s;
    return PortOf(s);
}

// Called with the lock held.
uint16_t TestXPlane::SendFromNewPortLocked(const std::vector<uint8_t>& bytes) {
    const SOCKET s = NewPort();
    return s != INVALID_SOCKET && Send(bytes, s) ? PortOf(s) : 0;
}

uint16_t TestXPlane::SendFromNewPort(const XPlaneValues& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    return SendFromNewPortLocked(Reply(values));
}

uint16_t TestXPlane::SendFromNewPort(Junk kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    return SendFromNewPortLocked(Datagram(kind));
}

bool TestXPlane::Send(const std::vector<uint8_t>& bytes, SOCKET from) {
    return haveClient_ &&
           sendto(from, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                  0, reinterpret_cast<const sockaddr*>(&client_),
                  sizeof client_) == static_cast<int>(bytes.size());
}

void TestXPlane::Answer(int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t rate = 0;
    // One reply carries all subscriptions, at the highest rate among them: with rates 5 and 20,
    // both values go out every 50000 us.
    for (const Subscription& s : subscriptions_) {
        rate = std::max(rate, s.rate);
    }
    if (!silent_ && rate > 0 && now >= nextReply_) {
        // Counted from now and not from the time that was due, so a late pass delays the replies
        // instead of bunching them.
        nextReply_ = now + 1000000 / rate;
        Send(Reply(values_), answer_);
        ++replies_;
    }
    // A share at a time, so that the replies keep their pace whatever the flood costs.
    if (floodRate_ > 0) {
        // The total owed since the flood began, so a pass that falls behind is made up later. At
        // 10000 a second, 300 are due after 30 ms: a first pass then sends at most 256 and leaves
        // the rest to the next ones.
        const int64_t due = (now - floodStart_) * floodRate_ / 1000000;
        for (int sent = 0; floodSent_ < due && sent < FloodShare && NowUs() - now < FloodShareUs;
             ++floodSent_, ++sent) {
            // The 5 is the number of Junk kinds, so a new kind needs it raised to take its turn.
            Send(Datagram(static_cast<Junk>(floodSent_ % 5)), other_);
        }
    }
}

void TestXPlane::Run() {
    uint8_t buffer[1024];
    while (!stop_) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket_, &readable);
        bool flooding = false;
        {
            // Only the flag is read under the lock; holding it through select would block the
            // test's calls for the whole wait.
            std::lock_guard<std::mutex> lock(mutex_);
            flooding = floodRate_ > 0;
        }
        // Each wait is a round trip to Wine's server: no shorter than the replies need.
        timeval wait = {0, flooding ? 1000 : 5000};
        if (select(0, &readable, nullptr, nullptr, &wait) > 0) {
            sockaddr_in from{};
            int fromLength = sizeof from;
            const int length = recvfrom(socket_, reinterpret_cast<char*>(buffer), sizeof buffer, 0,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
            // The fixed fields before the path take 13 bytes. Anything at least that long is
            // recorded, so a test can see a malformed request, but only one of the exact size and
            // header below changes the subscriptions.
            if (length >= 13) {
                XPlaneRequest request{};
                std::memcpy(&request.rate, buffer + 5, 4);
                std::memcpy(&request.index, buffer + 9, 4);
                // The length is bounded by what arrived, as the path may lack its terminating
                // zero.
                request.path.assign(reinterpret_cast<const char*>(buffer + 13),
                                    strnlen(reinterpret_cast<const char*>(buffer + 13),
                                            static_cast<size_t>(length) - 13));
                request.size = static_cast<size_t>(length);
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
                if (static_cast<size_t>(length) == RequestSize &&
                    std::memcmp(buffer, "RREF\0", 5) == 0) {
                    // The latest valid requester receives everything from now on, including
                    // entries left by an earlier one.
                    client_ = from;
                    haveClient_ = true;
                    // Removing first makes a repeated index replace its entry and a rate of 0
                    // cancel it. Once none is left, Answer finds a rate of 0 and sends no replies.
                    std::erase_if(subscriptions_,
                                  [&](const Subscription& s) { return s.index == request.index; });
                    if (request.rate > 0) {
                        subscriptions_.push_back({request.index, request.rate, request.path});
                    }
                }
            }
        }
        // Runs after each wait, with or without a request. The lock above has ended by here, which
        // it must, since Answer takes the same non-recursive mutex.
        Answer(NowUs());
    }
}
