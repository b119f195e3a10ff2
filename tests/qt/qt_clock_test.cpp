// The GUI clock sleeps in Qt's event loop: a readable descriptor or any event
// ends the wait. (Waiting for a deadline would take real time and is left out.)
#include "app/qt/qt_clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>
#include <array>

#include "base/event_loop.h"

namespace tarrock {
namespace {

class QtClockTest : public ::testing::Test {
protected:
    QtClockTest() { EXPECT_EQ(::pipe(fds.data()), 0); }
    ~QtClockTest() override {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void send() { ASSERT_EQ(::write(fds[1], "x", 1), 1); }

    std::array<int, 2> fds{};
    QtClock clock;
};

TEST_F(QtClockTest, ReadableDescriptorEndsTheWaitAndIsMarked) {
    send();
    Readable r[] = {{fds[0], false}};
    clock.wait(TimePoint::max(), r);
    EXPECT_TRUE(r[0].ready);
}

TEST_F(QtClockTest, AnEventEndsTheWaitAndIsHandled) {
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    Readable r[] = {{fds[0], false}};
    clock.wait(TimePoint::max(), r);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(r[0].ready);
}

TEST_F(QtClockTest, PassedDeadlineReturnsAtOnceWithWhatIsReadable) {
    clock.wait(clock.now() - std::chrono::seconds(1), {});
    send();
    Readable r[] = {{fds[0], false}};
    clock.wait(clock.now() - std::chrono::seconds(1), r);
    EXPECT_TRUE(r[0].ready);
}

TEST_F(QtClockTest, EventLoopDispatchesDataThatArrivesWhileItWaits) {
    EventLoop loop(clock);
    int received = 0;
    loop.watch(fds[0], [&] {
        char c;
        if (::read(fds[0], &c, 1) == 1) ++received;
    });
    // The byte arrives from a Qt event while the loop sleeps in the clock.
    QTimer::singleShot(0, [&] { send(); });
    while (received == 0) loop.waitAndDispatch();
    EXPECT_EQ(received, 1);
}

}  // namespace
}  // namespace tarrock
