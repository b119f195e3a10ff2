#include "base/event_loop.h"

#include <algorithm>
#include <vector>

namespace tarrock {

EventLoop::Id EventLoop::every(Duration period, Callback cb) {
    const Id id = nextId_++;
    timers_.emplace(id, Timer{now() + period, period, std::move(cb)});
    return id;
}

EventLoop::Id EventLoop::after(Duration delay, Callback cb) {
    const Id id = nextId_++;
    timers_.emplace(id, Timer{now() + delay, Duration::zero(), std::move(cb)});
    return id;
}

EventLoop::Id EventLoop::watch(int fd, Callback cb) {
    const Id id = nextId_++;
    watches_.emplace(id, Watch{fd, std::move(cb)});
    return id;
}

void EventLoop::cancel(Id id) {
    timers_.erase(id);
    watches_.erase(id);
}

TimePoint EventLoop::nextDue() const {
    TimePoint next = TimePoint::max();
    for (const auto& [id, t] : timers_) next = std::min(next, t.due);
    return next;
}

void EventLoop::runDueTimers() {
    // Handlers may add and cancel timers, so every step looks its timer up again. A
    // timer added during the pass has a higher id than all that were there and waits
    // for the next pass; walking the map in place spares a list of ids at each tick.
    if (timers_.empty()) return;
    const Id lastId = timers_.rbegin()->first;
    for (auto it = timers_.begin(); it != timers_.end() && it->first <= lastId;) {
        const Id id = it->first;
        Timer& timer = it->second;
        if (timer.due > now()) {
            ++it;
            continue;
        }
        Callback cb;
        if (timer.period == Duration::zero()) {
            cb = std::move(timer.cb);
            timers_.erase(it);
        } else {
            cb = timer.cb;  // the handler may cancel its own timer
            timer.due += timer.period;
        }
        cb();
        it = timers_.lower_bound(id);  // the same timer while it is due again, else the next
    }
}

void EventLoop::waitAndDispatch(TimePoint limit) {
    std::vector<Readable> fds;
    std::vector<Id> fdIds;
    for (const auto& [id, w] : watches_) {
        fds.push_back({w.fd, false});
        fdIds.push_back(id);
    }
    const TimePoint deadline = std::min(nextDue(), limit);
    if (deadline > now() || !fds.empty()) clock_.wait(deadline, fds);
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!fds[i].ready) continue;
        auto it = watches_.find(fdIds[i]);
        if (it == watches_.end()) continue;
        Callback cb = it->second.cb;  // the handler may cancel its own watch
        cb();
    }
    runDueTimers();
}

void EventLoop::dispatchPending() { waitAndDispatch(now()); }

}  // namespace tarrock
