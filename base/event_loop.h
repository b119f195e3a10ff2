#pragma once
// The main thread's event loop: periodic timers, one-shot timers and readable
// descriptors, all dispatched on the thread that calls it. Waiting sleeps in the
// clock until the next timer is due or a descriptor becomes readable, so a wait
// never spins a core. Handlers may add and cancel entries, and may call back into
// the loop (a run waits inside a handler, as the window's Start button does).

#include <cstdint>
#include <functional>
#include <map>

#include "base/clock.h"

namespace tarrock {

class EventLoop {
public:
    using Callback = std::function<void()>;
    using Id = std::uint64_t;

    explicit EventLoop(Clock& clock) : clock_(clock) {}
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    Clock& clock() { return clock_; }
    TimePoint now() const { return clock_.now(); }

    // Calls `cb` once per elapsed `period`, counted from now; periods missed while
    // the loop was busy are caught up one call each, so counters derived from the
    // calls follow the clock.
    Id every(Duration period, Callback cb);
    // Calls `cb` once, at or after now + `delay`.
    Id after(Duration delay, Callback cb);
    // Calls `cb` whenever `fd` is readable.
    Id watch(int fd, Callback cb);
    void cancel(Id id);

    // Runs everything that is due; sleeps first when nothing is, until the next
    // timer or a readable descriptor (at most until `limit`).
    void waitAndDispatch(TimePoint limit = TimePoint::max());
    // Runs everything that is due now, without sleeping.
    void dispatchPending();

private:
    struct Timer {
        TimePoint due;
        Duration period;  // zero for one-shot timers
        Callback cb;
    };
    struct Watch {
        int fd;
        Callback cb;
    };

    TimePoint nextDue() const;
    void runDueTimers();

    Clock& clock_;
    Id nextId_ = 1;
    std::map<Id, Timer> timers_;
    std::map<Id, Watch> watches_;
};

}  // namespace tarrock
