// Sleeping on POSIX: ppoll() with a nanosecond time-out.
#include <poll.h>

#include <algorithm>
#include <vector>

#include "base/clock.h"

namespace tarrock {

namespace {

// Waits at most `timeout` (null: no limit) and marks the readable descriptors.
void waitReadable(std::span<Readable> fds, const timespec* timeout) {
    std::vector<pollfd> set;
    set.reserve(fds.size());
    for (const Readable& r : fds) set.push_back({r.fd, POLLIN, 0});
    if (::ppoll(set.data(), set.size(), timeout, nullptr) <= 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i)
        fds[i].ready = (set[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

void pollReadable(std::span<Readable> fds, int timeoutMs) {
    const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    waitReadable(fds, timeoutMs < 0 ? nullptr : &timeout);
}

SystemClock::SystemClock() = default;
SystemClock::~SystemClock() = default;

void SystemClock::wait(TimePoint deadline, std::span<Readable> fds) {
    using namespace std::chrono;
    const auto left = deadline - now();
    if (left <= Duration::zero() && fds.empty()) return;
    if (deadline == TimePoint::max()) return waitReadable(fds, nullptr);
    // Nanosecond resolution: paced line deliveries and tick deadlines are met
    // without waking early (and spinning) or late by a rounded-up millisecond.
    const auto ns = std::max<long long>(duration_cast<nanoseconds>(left).count(), 0);
    const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    waitReadable(fds, &timeout);
}

}  // namespace tarrock
