#include "sim/precise_wakeup.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tarrock::sim {

PreciseWakeup::PreciseWakeup(EventLoop& loop) : loop_(loop) {
    // CLOCK_MONOTONIC is the clock of std::chrono::steady_clock on Linux.
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(std::string("timerfd_create: ") + std::strerror(errno));
    watch_ = loop_.watch(fd_, [this] { fired(); });
}

PreciseWakeup::~PreciseWakeup() {
    loop_.cancel(watch_);
    ::close(fd_);
}

void PreciseWakeup::wakeAt(TimePoint when) {
    if (!pending_.empty() && *pending_.begin() <= when) {
        pending_.insert(when);
        return;  // an earlier wake-up is armed already
    }
    pending_.insert(when);
    arm();
}

void PreciseWakeup::fired() {
    std::uint64_t expirations = 0;
    while (::read(fd_, &expirations, sizeof expirations) > 0) {
    }
    pending_.erase(pending_.begin(), pending_.upper_bound(loop_.now()));
    arm();
}

void PreciseWakeup::arm() {
    itimerspec spec{};  // all zero: disarmed
    if (!pending_.empty()) {
        const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(pending_.begin()->time_since_epoch());
        // A time at or before the clock's start would read as "disarm": make it the earliest one.
        const std::int64_t nanos = std::max<std::int64_t>(since.count(), 1);
        spec.it_value.tv_sec = static_cast<time_t>(nanos / 1'000'000'000);
        spec.it_value.tv_nsec = static_cast<long>(nanos % 1'000'000'000);
    }
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

}  // namespace tarrock::sim
