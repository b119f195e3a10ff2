/*
 * Drives EventLoop with a FakeClock to check periodic and one-shot timers, cancelling and handlers
 * that change the timer set while they run. With the real clock and a WakeSignal, it checks that a
 * readable descriptor ends a wait, including one made from another thread.
 */
#include "base/event_loop.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/wake_signal.h"

using namespace tarrock;
using namespace std::chrono_literals;

TEST(EventLoop, PeriodicTimerFollowsTheClockAndCatchesUp) {
    FakeClock clock;
    EventLoop loop(clock);
    int ticks = 0;
    loop.every(55ms, [&] { ++ticks; });

    // With a fake clock, waiting moves the clock itself to the first deadline instead of sleeping.
    loop.waitAndDispatch();  // sleeps to the first tick
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(clock.now().time_since_epoch(), 55ms);

    clock.advance(1s);  // a busy second: the missed ticks are caught up
    loop.dispatchPending();
    // The clock is at 1055 ms, so ticks at 55, 110, … 1045 ms are due: 1055 / 55 = 19 in all, one
    // per missed period rather than a single catch-up call.
    EXPECT_EQ(ticks, (55 + 1000) / 55);
}

TEST(EventLoop, OneShotFiresOnceAndCanBeCancelled) {
    FakeClock clock;
    EventLoop loop(clock);
    int fired = 0, cancelled = 0;
    loop.after(10ms, [&] { ++fired; });
    const auto id = loop.after(20ms, [&] { ++cancelled; });
    // This periodic timer gives the later waits a deadline to sleep to once the one-shots are used
    // up or cancelled.
    loop.every(100ms, [] {});
    loop.waitAndDispatch();
    // The 20 ms one-shot is still pending here, since only the 10 ms one has fired.
    loop.cancel(id);
    loop.waitAndDispatch();
    loop.waitAndDispatch();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(cancelled, 0);
}

TEST(EventLoop, HandlerMayCancelItselfAndAddTimers) {
    FakeClock clock;
    EventLoop loop(clock);
    int calls = 0, added = 0;
    EventLoop::Id self = 0;
    self = loop.every(10ms, [&] {
        ++calls;
        loop.cancel(self);
        loop.after(5ms, [&] { ++added; });
    });
    // Ten periods are due at once, but the handler cancels its own timer on the first, so calls
    // stays 1.
    clock.advance(100ms);
    loop.dispatchPending();
    // Runs the 5 ms one-shot that the handler added while it ran.
    loop.waitAndDispatch();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(added, 1);
}

TEST(EventLoop, ReadableDescriptorWakesTheWait) {
    SystemClock clock;
    EventLoop loop(clock);
    WakeSignal wake;
    ASSERT_TRUE(wake.valid());
    int calls = 0;
    loop.watch(wake.fd(), [&] {
        ++calls;
        wake.drain();
    });
    wake.notify();
    const auto start = clock.now();
    loop.waitAndDispatch(clock.now() + 10s);
    EXPECT_EQ(calls, 1);
    // Well under the 10 s deadline, showing that the wait ended because the descriptor was
    // readable.
    EXPECT_LT(clock.now() - start, 5s);
}

// Another thread wakes a loop that sleeps without a deadline.
TEST(EventLoop, WakeFromAnotherThreadEndsAnEndlessWait) {
    SystemClock clock;
    EventLoop loop(clock);
    WakeSignal wake;
    ASSERT_TRUE(wake.valid());
    bool woken = false;
    loop.watch(wake.fd(), [&] {
        woken = true;
        wake.drain();
    });
    std::thread other([&] { wake.notify(); });
    // No deadline is given, so only the notify from the other thread can end this wait.
    loop.waitAndDispatch();
    other.join();
    EXPECT_TRUE(woken);
}
