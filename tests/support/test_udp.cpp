/*
 * Gives the simulators their common socket handling, clock and shutdown. A simulator calls
 * WSAStartup itself, binds through BoundSocket, sends from its own thread and ends in
 * StopSimulator, which gives that one startup back. AskNativeSender stands apart: it starts and
 * cleans up Winsock within the call.
 */
#include "test_udp.h"

int64_t NowUs() {
    // The frequency is fixed while the system runs, so it is asked for once; a local static is
    // initialised only once even with several threads calling.
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart * 1000000 / frequency;
}

SOCKET BoundSocket(uint32_t host, uint16_t port, bool shared) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        return s;
    }
    const BOOL reuse = TRUE;
    // The option must be set before bind to have effect on it.
    if (shared && setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse),
                             sizeof reuse) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

uint16_t PortOf(SOCKET s) {
    sockaddr_in address{};
    int length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

uint16_t FreeLoopbackPort() {
    SOCKET probe = BoundSocket(INADDR_LOOPBACK, 0);
    const uint16_t port = PortOf(probe);
    // Closing the probe frees the port for the caller, but nothing reserves it from then on.
    closesocket(probe);
    return port;
}

int SendToLoopback(SOCKET from, uint16_t port, const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    return sendto(from, bytes.data(), static_cast<int>(bytes.size()), 0,
                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void StopSimulator(std::atomic<bool>& stop, std::thread& thread,
                   std::initializer_list<SOCKET> sockets) {
    // Set before the join, or the thread's loop would not end. The sockets close after it, when
    // the thread can no longer be using them.
    stop = true;
    if (thread.joinable()) {
        thread.join();
    }
    for (SOCKET s : sockets) {
        if (s != INVALID_SOCKET) {
            closesocket(s);
        }
    }
    WSACleanup();
}

std::string AskNativeSender(uint16_t control, const std::string& command) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = BoundSocket(INADDR_LOOPBACK, 0);
    SendToLoopback(s, control, command);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait = {5, 0};
    char answer[128];
    // Takes up to 127 bytes; Winsock reports a longer datagram as an error, which gives an empty
    // answer just as a timeout does.
    const int length = select(0, &readable, nullptr, nullptr, &wait) > 0
                           ? recv(s, answer, sizeof answer - 1, 0)
                           : -1;
    closesocket(s);
    WSACleanup();
    return length > 0 ? std::string(answer, static_cast<size_t>(length)) : std::string();
}
