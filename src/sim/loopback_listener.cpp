/*
 * Keeps one UDP socket open across repeated polls and filters what arrives on it. A source calls
 * KeepListening first and receives only when the answer is not Closed; Opened tells it to reset
 * its own state.
 */
#include "sim/loopback_listener.h"

#include "sim/udp_services.h"
#include "sim/value_rules.h"

namespace {

// How long a port that could not be bound is left alone before the next try.
constexpr uint64_t BindRetry = 2000;

} // namespace

Listening KeepListening(LoopbackListener& listener, uint16_t port, uint64_t now, SimSample& sample,
                        SourceSocket& socket) {
    if (listener.socket != INVALID_SOCKET && listener.port == port) {
        return Listening::Open;
    }
    if (listener.socket != INVALID_SOCKET) {
        StopListening(listener);
        sample = SimSample{};
    }
    // The wait binds only the refused port: refused at 10000, it is left alone at 11999 and tried
    // at 12000, while another port is tried at once.
    if (listener.refused && listener.port == port && now - listener.refusedAt < BindRetry) {
        return Listening::Closed;
    }
    int error = 0;
    listener.socket = OpenUdpSocket(false, port, &error);
    listener.port = port;
    listener.refused = listener.socket == INVALID_SOCKET;
    listener.refusedAt = now;
    if (listener.refused) {
        NoteSocketFailed(socket, error, port);
        return Listening::Closed;
    }
    NoteSocketOpened(socket, now);
    return Listening::Opened;
}

int ReceiveLocalDatagram(const LoopbackListener& listener, char* bytes, size_t size) {
    SimAddress from{};
    const int length =
        ReceiveDatagram(listener.socket, reinterpret_cast<uint8_t*>(bytes), size, from);
    // The simulator runs on this computer: nothing from elsewhere is taken.
    return length >= 0 && !IsLoopback(from) ? DroppedDatagram : length;
}

void StopListening(LoopbackListener& listener) {
    CloseUdpSocket(listener.socket);
    // Forgetting the refusal lets the next KeepListening try without waiting.
    listener.refused = false;
}
