// A test X-Plane, written from its UDP protocol: it answers RREF subscriptions at the rate each
// asks for with scripted values, records every request it gets, and sends bad datagrams on
// demand. It runs on a thread of the test process, beside the program under test.
//
//   TestXPlane xplane;                        // on 127.0.0.1, a port of its own
//   ... the program's companion file names 127.0.0.1:xplane.Port() ...
//   xplane.SetValues({84.0f, false, false}); // what the next replies say
//   xplane.AnswerFromNewPort();               // as an X-Plane that sends from another port
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct XPlaneValues {
    float knots;
    bool paused;
    bool onGround;
    std::string icao = "";      // the aircraft's ICAO code, up to 8 characters
    float verticalSpeed = 0.0f; // m/s, up positive
};

struct XPlaneRequest {
    int32_t rate;
    int32_t index;
    std::string path;
    size_t size; // the datagram's length
};

enum class Junk { Short, WrongHeader, NaN, OutOfRange, OtherAddress };

class TestXPlane {
public:
    // Listens on 127.0.0.1 at that port; 0 takes a free one. With `start` false it only keeps
    // the port's number, for a start later. The port may be shared with a sender that sends
    // from X-Plane's own address but never receives there (the benchmark's native flood).
    explicit TestXPlane(uint16_t port = 0, bool start = true);
    ~TestXPlane();
    TestXPlane(const TestXPlane&) = delete;
    TestXPlane& operator=(const TestXPlane&) = delete;

    uint16_t Port() const {
        return port_;
    }
    // Opens the socket at the port and answers from now on; false when it cannot.
    bool Start();
    void SetValues(const XPlaneValues& values);
    // Silent, it records requests but sends no replies.
    void SetSilent(bool silent);
    std::vector<XPlaneRequest> Requests() const;
    // Sends the subscriber one reply with those values, at once: the system time it went out,
    // the clock of the virtual HID devices' logs, in microseconds since 1601; 0 when nobody has
    // subscribed or the system did not take the datagram.
    int64_t SendReply(const XPlaneValues& values);
    // Sends the subscriber this many bad datagrams of the kind; the number the system took.
    int SendJunk(Junk kind, int count);
    // The replies go from a port of 127.0.0.1 not used before, as from an X-Plane that sends
    // from another port than it listens at; that port, 0 when none could be bound.
    uint16_t AnswerFromNewPort();
    // Sends the subscriber one datagram from a port of 127.0.0.1 not used before, the replies
    // staying where they were: a reply with those values, or junk of the kind. The port, 0 when
    // nobody has subscribed or the system did not take the datagram.
    uint16_t SendFromNewPort(const XPlaneValues& values);
    uint16_t SendFromNewPort(Junk kind);
    // Sends bad datagrams of every kind, in turn, from another address at that rate until asked
    // to stop (0).
    void Flood(int perSecond);
    // The replies sent so far.
    int Replies() const {
        return replies_;
    }
    // The subscriber's port on 127.0.0.1; 0 before the first subscription.
    uint16_t SubscriberPort() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return haveClient_ ? ntohs(client_.sin_port) : 0;
    }
    // The bad datagrams the flood has sent since it began.
    int64_t FloodSent() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return floodSent_;
    }

private:
    void Run();
    void Answer(int64_t now);
    // Called with the lock held; false when the system did not take the datagram.
    bool Send(const std::vector<uint8_t>& bytes, SOCKET from);
    SOCKET NewPort();
    uint16_t SendFromNewPortLocked(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> Datagram(Junk kind) const;
    std::vector<uint8_t> Reply(const XPlaneValues& values) const;

    uint16_t port_ = 0;
    SOCKET socket_ = INVALID_SOCKET;
    // For datagrams from another address: on 127.0.0.2 and a port of its own (some loopback
    // stacks send from 127.0.0.1 whatever the socket is bound to).
    SOCKET other_ = INVALID_SOCKET;
    // Where the replies go from: socket_, or the last port AnswerFromNewPort took.
    SOCKET answer_ = INVALID_SOCKET;
    // The sockets of the ports used for one purpose, kept open so that no port comes twice.
    std::vector<SOCKET> ports_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> replies_{0};
    mutable std::mutex mutex_;
    XPlaneValues values_ = {0.0f, false, false};
    bool silent_ = false;
    int floodRate_ = 0;
    std::vector<XPlaneRequest> requests_;
    // The subscriber: its address and, per index, the dataref and rate it asked for.
    bool haveClient_ = false;
    sockaddr_in client_{};
    struct Subscription {
        int32_t index;
        int32_t rate;
        std::string path;
    };
    std::vector<Subscription> subscriptions_;
    int64_t nextReply_ = 0;
    int64_t floodSent_ = 0;
    int64_t floodStart_ = 0;
};
