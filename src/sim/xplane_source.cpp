#include "sim/xplane_source.h"

#include "sim/udp_services.h"
#include "sim/xplane_protocol.h"

namespace {

// The longest reply worth reading; a longer one is cut by the system and dropped.
constexpr size_t ReplyRoom = 512;

struct XPlaneLink {
    SOCKET socket = INVALID_SOCKET;
    SimAddress address{}; // where the subscriptions went
    uint64_t requestedAt = 0;
    bool subscribed = false;
};

XPlaneLink link;
uint8_t reply[ReplyRoom];

void SendRequests(int32_t rate) {
    uint8_t request[RrefRequestSize];
    for (const XPlaneDataref& dataref : XPlaneDatarefs) {
        BuildRrefRequest(request, rate, dataref.index, dataref.path);
        SendDatagram(link.socket, link.address, request, sizeof request);
    }
}

bool SameAddress(const SimAddress& a, const SimAddress& b) {
    return a.host == b.host && a.port == b.port;
}

} // namespace

void PollXPlane(const SimAddress& address, uint64_t now, SimSample& sample) {
    if (link.socket != INVALID_SOCKET && !SameAddress(link.address, address)) {
        LeaveXPlane();
        sample = SimSample{};
    }
    if (link.socket == INVALID_SOCKET) {
        // Bound to the loopback address unless X-Plane runs on another computer.
        link.socket = OpenUdpSocket(!IsLoopback(address), 0, &address);
        if (link.socket == INVALID_SOCKET) {
            return;
        }
        link.address = address;
        link.subscribed = false;
    }
    for (int i = 0; i < MostDatagramsPerTick; ++i) {
        SimAddress from{};
        const int length = ReceiveDatagram(link.socket, reply, sizeof reply, from);
        if (length == NoDatagram) {
            break;
        }
        // Only X-Plane answers, from the address and port it is asked at.
        if (length != DroppedDatagram && SameAddress(from, address)) {
            ReadRrefReply(reply, static_cast<size_t>(length), now, sample);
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
