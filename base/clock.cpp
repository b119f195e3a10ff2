#include "base/clock.h"

#include <poll.h>

#include <algorithm>
#include <cassert>
#include <vector>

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

TimePoint SystemClock::now() const { return std::chrono::steady_clock::now(); }

WallTime SystemClock::wallNow() const { return std::chrono::system_clock::now(); }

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

FakeClock::FakeClock(WallTime wallStart) : wallStart_(wallStart) {}

WallTime FakeClock::wallNow() const {
    return wallStart_ + std::chrono::duration_cast<WallTime::duration>(now_ - TimePoint{});
}

void FakeClock::wait(TimePoint deadline, std::span<Readable> fds) {
    if (!fds.empty()) {
        pollReadable(fds, 0);
        if (std::any_of(fds.begin(), fds.end(), [](const Readable& r) { return r.ready; })) return;
    }
    // A wait with no deadline and nothing to read would never end in a test.
    assert(deadline != TimePoint::max());
    if (deadline > now_) now_ = deadline;
}

}  // namespace tarrock
