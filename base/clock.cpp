#include "base/clock.h"

#include <algorithm>
#include <cassert>

namespace tarrock {

TimePoint SystemClock::now() const { return std::chrono::steady_clock::now(); }

WallTime SystemClock::wallNow() const { return std::chrono::system_clock::now(); }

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
