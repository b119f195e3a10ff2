#pragma once
// Time for everything that waits: a monotonic clock that can also sleep until a
// deadline or until a descriptor becomes readable. Tests replace it with FakeClock,
// which jumps to the deadline instead of sleeping.

#include <chrono>
#include <span>

namespace tarrock {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

// A descriptor to wait on (an event object's handle on Windows, ready while it is
// set); `ready` is set by Clock::wait when it can be read.
struct Readable {
    int fd = -1;
    bool ready = false;
};

// Polls `fds` for at most `timeoutMs` (-1: no limit, 0: no waiting) and marks the
// readable ones (a hang-up or an error counts as readable: the read reports it).
void pollReadable(std::span<Readable> fds, int timeoutMs);

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Local date and time, for transcript lines, log names and serial numbers.
    virtual WallTime wallNow() const = 0;
    // Sleeps until `deadline` or until one of `fds` is readable (or a signal arrives);
    // marks the readable ones. Returns at once when the deadline has passed.
    virtual void wait(TimePoint deadline, std::span<Readable> fds) = 0;
};

// The real clock: steady_clock for time-outs; sleeping in poll() on POSIX, in
// WaitForMultipleObjects() on Windows, where the clock also asks for the
// millisecond timer resolution the link's 10 ms delays need while it lives.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;
    TimePoint now() const override;
    WallTime wallNow() const override;
    void wait(TimePoint deadline, std::span<Readable> fds) override;
};

// A clock for tests: time stands still until someone waits, and a wait with nothing
// readable jumps straight to its deadline.
class FakeClock final : public Clock {
public:
    explicit FakeClock(WallTime wallStart = WallTime{});
    TimePoint now() const override { return now_; }
    WallTime wallNow() const override;
    void wait(TimePoint deadline, std::span<Readable> fds) override;
    void advance(Duration d) { now_ += d; }

private:
    TimePoint now_{};
    WallTime wallStart_;
};

}  // namespace tarrock
