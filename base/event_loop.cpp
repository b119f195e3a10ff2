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
    // Handlers may change the map, so walk a snapshot of ids and look each one up again.
    std::vector<Id> ids;
    ids.reserve(timers_.size());
    for (const auto& [id, t] : timers_) ids.push_back(id);
    for (Id id : ids) {
        while (true) {
            auto it = timers_.find(id);
            if (it == timers_.end() || it->second.due > now()) break;
            Callback cb = it->second.cb;  // the handler may cancel its own timer
            if (it->second.period == Duration::zero())
                timers_.erase(it);
            else
                it->second.due += it->second.period;
            cb();
        }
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
