// Windows has no pipe that select() can wait on: a connected pair of loopback TCP
// sockets plays it. The receiving end is non-blocking so that drain() never waits.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <winsock2.h>
#include <windows.h>

#include "base/wake_signal.h"

namespace tarrock {

namespace {

SOCKET asSocket(std::intptr_t handle) { return static_cast<SOCKET>(handle); }

// Connects `send` to `receive` through a listener on an ephemeral loopback port.
bool connectPair(SOCKET& send, SOCKET& receive) {
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    auto* any = reinterpret_cast<sockaddr*>(&address);
    bool ok = ::bind(listener, any, sizeof address) == 0 && ::listen(listener, 1) == 0 &&
              ::getsockname(listener, any, &length) == 0;
    if (ok) {
        send = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ok = send != INVALID_SOCKET && ::connect(send, any, sizeof address) == 0;
    }
    if (ok) {
        receive = ::accept(listener, nullptr, nullptr);
        u_long nonBlocking = 1;
        ok = receive != INVALID_SOCKET && ::ioctlsocket(receive, FIONBIO, &nonBlocking) == 0;
    }
    ::closesocket(listener);
    return ok;
}

}  // namespace

WakeSignal::WakeSignal() {
    WSADATA wsa;
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return;
    SOCKET send = INVALID_SOCKET;
    SOCKET receive = INVALID_SOCKET;
    valid_ = connectPair(send, receive);
    if (!valid_) {
        if (send != INVALID_SOCKET) ::closesocket(send);
        if (receive != INVALID_SOCKET) ::closesocket(receive);
        ::WSACleanup();
        return;
    }
    send_ = static_cast<std::intptr_t>(send);
    receive_ = static_cast<std::intptr_t>(receive);
}

WakeSignal::~WakeSignal() {
    if (!valid_) return;
    ::closesocket(asSocket(send_));
    ::closesocket(asSocket(receive_));
    ::WSACleanup();
}

void WakeSignal::notify() {
    if (!valid_) return;
    const char wake = 1;
    ::send(asSocket(send_), &wake, 1, 0);
}

void WakeSignal::drain() {
    if (!valid_) return;
    char bytes[64];
    while (::recv(asSocket(receive_), bytes, sizeof bytes, 0) > 0) {
    }
}

}  // namespace tarrock
