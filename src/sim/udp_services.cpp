/*
 * Opens, uses and closes non-blocking IPv4 UDP sockets, and notes in a SourceSocket how an opening
 * went. OpenUdpSocket starts Winsock when first needed, so it has to come before the calls that
 * take a socket. A SimAddress holds host byte order; SocketAddress turns it to network order on
 * the way out, and ReceiveDatagram turns it back on the way in.
 */
#include "sim/udp_services.h"

#include "platform/file_services.h"

#include <mswsock.h>
#include <ws2tcpip.h>

namespace {

// Set only when WSAStartup succeeds: a failed start is tried again at the next open, a good one is
// not repeated.
bool started = false;

sockaddr_in SocketAddress(uint32_t host, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    return address;
}

} // namespace

SOCKET OpenUdpSocket(bool anyInterface, uint16_t localPort, int* error) {
    int failure = 0;
    if (!started) {
        WSADATA data;
        // WSAStartup returns its error directly; WSAGetLastError cannot be relied on before it has
        // succeeded.
        failure = WSAStartup(MAKEWORD(2, 2), &data);
        started = failure == 0;
    }
    SOCKET s = INVALID_SOCKET;
    if (started) {
        s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        failure = s == INVALID_SOCKET ? WSAGetLastError() : 0;
    }
    u_long nonBlocking = 1;
    const sockaddr_in local = SocketAddress(anyInterface ? INADDR_ANY : INADDR_LOOPBACK, localPort);
    if (s != INVALID_SOCKET &&
        (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
         bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)) {
        // Read before the close, which may replace the last error. CloseUdpSocket also sets `s` to
        // INVALID_SOCKET, which leads into the failure return below.
        failure = WSAGetLastError();
        CloseUdpSocket(s);
    }
    if (s == INVALID_SOCKET) {
        if (error != nullptr) {
            *error = failure;
        }
        return s;
    }
    // Without this, a request that found no X-Plane listening makes the next receive fail with
    // a reset. A system that does not know the control has no such failure either.
    BOOL reportResets = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &reportResets, sizeof reportResets, nullptr, 0, &returned,
             nullptr, nullptr);
    return s;
}

void NoteSocketOpened(SourceSocket& socket, uint64_t now) {
    socket.error = 0;
    socket.message[0] = L'\0';
    socket.refusedPort = 0;
    socket.openedAt = now;
}

void NoteSocketFailed(SourceSocket& socket, int error, uint16_t localPort) {
    // With local port 0 the system chooses, so there is no port to name.
    const bool refused = localPort != 0 && (error == WSAEADDRINUSE || error == WSAEACCES);
    socket.refusedPort = refused ? localPort : 0;
    // A retry that fails the same way keeps its message. NoteSocketOpened clears error and text
    // together, so the same failure after a success is described anew.
    if (error != socket.error) {
        socket.error = error;
        DescribeError(static_cast<DWORD>(error), socket.message, SocketMessageLength);
    }
}

bool ConnectUdpSocket(SOCKET s, const SimAddress* peer) {
    // An address of zeros dissolves the association.
    const sockaddr_in remote =
        peer != nullptr ? SocketAddress(peer->host, peer->port) : sockaddr_in{};
    // For UDP this sends nothing and only sets the peer, so it does not wait even for an absent
    // one.
    return connect(s, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
}

// Resets the caller's handle, so a second call does nothing.
void CloseUdpSocket(SOCKET& s) {
    if (s != INVALID_SOCKET) {
        closesocket(s);
        s = INVALID_SOCKET;
    }
}

bool SendDatagram(SOCKET s, const SimAddress& to, const void* data, size_t size) {
    const sockaddr_in address = SocketAddress(to.host, to.port);
    // True means the system took the whole datagram, not that it arrived.
    return sendto(s, static_cast<const char*>(data), static_cast<int>(size), 0,
                  reinterpret_cast<const sockaddr*>(&address),
                  sizeof address) == static_cast<int>(size);
}

bool MoreMayWait(SOCKET s) {
    u_long waiting = 0;
    // A failed query counts as true, which leaves it to a receive to find out.
    return ioctlsocket(s, FIONREAD, &waiting) != 0 || waiting > 0;
}

int ReceiveDatagram(SOCKET s, uint8_t* data, size_t size, SimAddress& from) {
    sockaddr_in address{};
    int addressLength = sizeof address;
    const int received = recvfrom(s, reinterpret_cast<char*>(data), static_cast<int>(size), 0,
                                  reinterpret_cast<sockaddr*>(&address), &addressLength);
    if (received < 0) {
        // A datagram too long for the buffer is cut and reported as an error: it is dropped.
        return WSAGetLastError() == WSAEWOULDBLOCK ? NoDatagram : DroppedDatagram;
    }
    // `from` is written only for a datagram that is delivered. A result of 0 is a datagram without
    // bytes, not an end of the connection.
    if (address.sin_family != AF_INET) {
        return DroppedDatagram;
    }
    from = {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
    return received;
}
