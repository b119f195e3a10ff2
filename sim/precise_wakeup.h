#pragma once
// Wakes the event loop at exact times (Linux timerfd). The loop's own waits are
// whole milliseconds, which would make every paced delivery of a real-time line up
// to a millisecond late; a timer armed here makes the loop's wait end on time, and
// the loop then runs whatever timer has come due.

#include <set>

#include "base/event_loop.h"

namespace tarrock::sim {

class PreciseWakeup {
public:
    // Throws std::runtime_error when no timer descriptor can be made.
    explicit PreciseWakeup(EventLoop& loop);
    ~PreciseWakeup();
    PreciseWakeup(const PreciseWakeup&) = delete;
    PreciseWakeup& operator=(const PreciseWakeup&) = delete;

    // Makes sure the loop wakes at `when` (a time of the loop's SystemClock).
    void wakeAt(TimePoint when);

private:
    void fired();
    void arm();

    EventLoop& loop_;
    int fd_ = -1;
    EventLoop::Id watch_ = 0;
    std::set<TimePoint> pending_;
};

}  // namespace tarrock::sim
