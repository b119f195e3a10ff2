// Sleeping on Windows: select() on the watched sockets (the serial event thread and
// the console's Ctrl+C wake the loop through loopback sockets), or a plain Sleep()
// when there is nothing to watch. Time-outs are rounded up to whole milliseconds,
// so a wait never ends before its deadline and the loop never spins on a remainder.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <winsock2.h>
#include <windows.h>
#include <timeapi.h>

#include <algorithm>

#include "base/clock.h"

namespace tarrock {

namespace {

constexpr UINT kTimerResolutionMs = 1;

// Marks the readable sockets among `fds`, waiting at most `timeoutMs` (-1: no limit).
void waitReadable(std::span<Readable> fds, long long timeoutMs) {
    if (fds.empty()) {
        ::Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(std::min<long long>(timeoutMs, INFINITE - 1)));
        return;
    }
    fd_set readable;
    fd_set failed;
    FD_ZERO(&readable);
    FD_ZERO(&failed);
    for (const Readable& r : fds) {
        FD_SET(static_cast<SOCKET>(r.fd), &readable);
        FD_SET(static_cast<SOCKET>(r.fd), &failed);
    }
    timeval timeout{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
    const int result = ::select(0, &readable, nullptr, &failed, timeoutMs < 0 ? nullptr : &timeout);
    for (Readable& r : fds) {
        const auto s = static_cast<SOCKET>(r.fd);
        // A failed select counts every socket as readable: the read reports the error.
        r.ready = result == SOCKET_ERROR || FD_ISSET(s, &readable) || FD_ISSET(s, &failed);
    }
}

}  // namespace

void pollReadable(std::span<Readable> fds, int timeoutMs) { waitReadable(fds, timeoutMs); }

SystemClock::SystemClock() { ::timeBeginPeriod(kTimerResolutionMs); }

SystemClock::~SystemClock() { ::timeEndPeriod(kTimerResolutionMs); }

void SystemClock::wait(TimePoint deadline, std::span<Readable> fds) {
    using namespace std::chrono;
    const auto left = deadline - now();
    if (left <= Duration::zero() && fds.empty()) return;
    if (deadline == TimePoint::max()) return waitReadable(fds, -1);
    const auto ms = std::max<long long>(ceil<milliseconds>(left).count(), 0);
    waitReadable(fds, ms);
}

}  // namespace tarrock
