#include "sim/xplane_source.h"

#include "sim/coupling.h"
#include "sim/udp_services.h"
#include "sim/value_rules.h"
#include "sim/xplane_protocol.h"

#include <cwchar>

namespace {

// The longest reply worth reading; a longer one is cut by the system and dropped.
constexpr size_t ReplyRoom = 512;

struct XPlaneLink {
    SOCKET socket = INVALID_SOCKET;
    SimAddress address{}; // where the subscriptions go
    // Where the replies come from: port 0 until the first valid one fixes it.
    SimAddress repliesFrom{};
    uint64_t requestedAt = 0;
    uint64_t failedAt = 0; // the last try of a socket that could not be made
    bool subscribed = false;
};

XPlaneLink link;
uint8_t reply[ReplyRoom];

bool SameAddress(const SimAddress& a, const SimAddress& b) {
    return a.host == b.host && a.port == b.port;
}

// Any port of X-Plane's address may send the next reply again. The subscriptions go out after
// this, never from a socket tied to another port than theirs.
void ForgetRepliesPort() {
    if (link.repliesFrom.port != 0) {
        ConnectUdpSocket(link.socket, nullptr);
        link.repliesFrom.port = 0;
    }
}

void SendRequests(int32_t rate) {
    ForgetRepliesPort();
    uint8_t request[RrefRequestSize];
    for (const XPlaneDataref& dataref : XPlaneDatarefs) {
        BuildRrefRequest(request, rate, dataref.index, dataref.path);
        SendDatagram(link.socket, link.address, request, sizeof request);
    }
}

bool OpenLink(const SimAddress& address, uint64_t now, SourceSocket& socket) {
    if (socket.error != 0 && now - link.failedAt < ResubscribeMs) {
        return false;
    }
    int error = 0;
    // Bound to the loopback address unless X-Plane runs on another computer.
    link.socket = OpenUdpSocket(!IsLoopback(address), 0, &error);
    if (link.socket == INVALID_SOCKET) {
        link.failedAt = now;
        NoteSocketFailed(socket, error, 0);
        return false;
    }
    NoteSocketOpened(socket, now);
    link.address = address;
    link.repliesFrom = {address.host, 0};
    link.subscribed = false;
    return true;
}

// Only X-Plane's address counts, and once a reply fixed its port, only that port.
bool FromXPlane(const SimAddress& from) {
    return from.host == link.repliesFrom.host &&
           (link.repliesFrom.port == 0 || from.port == link.repliesFrom.port);
}

} // namespace

void PollXPlane(const SimSettings& settings, uint64_t now, SimSample& sample,
                SourceSocket& socket) {
    const SimAddress& address = settings.xplane;
    if (link.socket != INVALID_SOCKET && !SameAddress(link.address, address)) {
        LeaveXPlane();
        sample = SimSample{};
    }
    if (link.socket == INVALID_SOCKET && !OpenLink(address, now, socket)) {
        return;
    }
    for (int i = 0; i < MostDatagramsPerTick; ++i) {
        SimAddress from{};
        const int length = ReceiveDatagram(link.socket, reply, sizeof reply, from);
        if (length == NoDatagram) {
            break;
        }
        if (length != DroppedDatagram && FromXPlane(from) &&
            ReadRrefReply(reply, static_cast<size_t>(length), now, sample) &&
            link.repliesFrom.port == 0) {
            // The system drops the rest from now on; a datagram queued before still meets the
            // check above.
            link.repliesFrom.port = from.port;
            ConnectUdpSocket(link.socket, &link.repliesFrom);
        }
        // On Wine a receive that finds nothing costs a round trip to its server, the question
        // none. Every tick still begins with a receive, so an empty datagram never stays.
        if (!MoreMayWait(link.socket)) {
            break;
        }
    }
    const uint64_t heardOrAsked =
        sample.validAt > link.requestedAt ? sample.validAt : link.requestedAt;
    if (!link.subscribed || now - heardOrAsked >= ResubscribeMs) {
        SendRequests(SubscribeRate);
        link.requestedAt = now;
        link.subscribed = true;
    }
}

void LeaveXPlane() {
    if (link.socket == INVALID_SOCKET) {
        return;
    }
    SendRequests(UnsubscribeRate);
    CloseUdpSocket(link.socket);
    link.subscribed = false;
}

void DiagnoseXPlane(const SimSettings& settings, bool noReply, SourceDiagnosis& diagnosis) {
    if (noReply) {
        wchar_t address[AddressTextLength];
        FormatSimAddress(settings.xplane, address);
        swprintf(diagnosis.words, DiagnosisLength, L"no reply from %ls", address);
    }
}
