#include "base/clock.h"

#include <poll.h>

#include <algorithm>
#include <cassert>
#include <vector>

namespace tarrock {

void pollReadable(std::span<Readable> fds, int timeoutMs) {
    std::vector<pollfd> set;
    set.reserve(fds.size());
    for (const Readable& r : fds) set.push_back({r.fd, POLLIN, 0});
    if (::poll(set.data(), set.size(), timeoutMs) <= 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i)
        fds[i].ready = (set[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

TimePoint SystemClock::now() const { return std::chrono::steady_clock::now(); }

WallTime SystemClock::wallNow() const { return std::chrono::system_clock::now(); }

void SystemClock::wait(TimePoint deadline, std::span<Readable> fds) {
    using namespace std::chrono;
    const auto left = deadline - now();
    if (left <= Duration::zero() && fds.empty()) return;
    int timeoutMs = 0;
    if (deadline == TimePoint::max()) {
        timeoutMs = -1;
    } else if (left > Duration::zero()) {
        // Round up so that we never wake before the deadline and spin.
        const auto ms = duration_cast<milliseconds>(left + milliseconds(1) - nanoseconds(1)).count();
        timeoutMs = static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000));
    }
    pollReadable(fds, timeoutMs);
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
