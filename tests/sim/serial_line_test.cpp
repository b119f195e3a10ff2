/*
 * Checks PacedLine on a fake clock. Bytes sent are handed to a sink in timed slices at the line's
 * rate, and actions queued with whenSent run once the bytes queued before them have gone out.
 * receiveAtRate alters bytes that are read at a rate other than the sender's. The fixture records
 * each sink call with its fake time, byte count and rate.
 */
#include "sim/serial_line.h"

#include <gtest/gtest.h>

using namespace tarrock;
using namespace tarrock::sim;
using namespace std::chrono_literals;

namespace {

// One sink delivery: the fake time since the clock's zero, how many bytes came and the rate they
// were sent at.
struct Arrival {
    Duration at;
    std::size_t count;
    std::uint32_t baud;
};

struct LineFixture : ::testing::Test {
    LineFixture() {
        line.setSink([this](std::span<const std::uint8_t> bytes, std::uint32_t baud) {
            arrivals.push_back({clock.now().time_since_epoch(), bytes.size(), baud});
        });
    }
    // Dispatches fake time in steps of at most one second until the line reports that it has
    // nothing left to send.
    void runUntilIdle() {
        while (!line.idle()) loop.waitAndDispatch(clock.now() + 1s);
    }
    FakeClock clock;
    EventLoop loop{clock};
    PacedLine line{loop, 9600, true};
    std::vector<Arrival> arrivals;
};

}  // namespace

TEST_F(LineFixture, BytesArriveAtTheLineRateEvenWhenATimerRunsLate) {
    line.send(std::vector<std::uint8_t>(64, 0x55));
    clock.advance(lineTime(32, 9600) + 5ms);  // the loop was busy: the first slice is late
    loop.dispatchPending();
    runUntilIdle();
    ASSERT_EQ(arrivals.size(), 2u);
    // The first slice arrives only when the loop finally dispatches it, 5 ms after its due time.
    EXPECT_EQ(arrivals[0].at, lineTime(32, 9600) + 5ms);
    EXPECT_EQ(arrivals[1].at, lineTime(64, 9600));  // not delayed by the late first slice
}

TEST_F(LineFixture, ActionsRunOnceTheBytesBeforeThemHaveGoneOut) {
    line.send(std::vector<std::uint8_t>(10, 0x55));
    Duration switched{};
    // The action is queued between the two sends, so it runs after the first ten bytes and before
    // the next ten, and it changes the rate in between.
    line.whenSent([&] {
        switched = clock.now().time_since_epoch();
        line.setRate(115200);
    });
    line.send(std::vector<std::uint8_t>(10, 0xAA));
    runUntilIdle();
    EXPECT_EQ(switched, lineTime(10, 9600));
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[0].baud, 9600u);
    EXPECT_EQ(arrivals[1].baud, 115200u);
    // The 0xAA bytes leave at 115200 Bd from the moment of the switch: 10 byte times at 9600 Bd
    // plus 10 byte times at 115200 Bd.
    EXPECT_EQ(arrivals[1].at, lineTime(10, 9600) + lineTime(10, 115200));
}

TEST(ReceiveAtRate, BytesSentAtAnotherRateArriveGarbled) {
    std::vector<std::uint8_t> bytes = {0xC0, 0x12, 0xC1};
    // The same rate on both sides leaves the bytes unchanged. A different rate rewrites them in
    // place.
    receiveAtRate(bytes, 9600, 9600);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xC0, 0x12, 0xC1}));
    receiveAtRate(bytes, 115200, 9600);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x3F, 0xED, 0x3E}));
}
