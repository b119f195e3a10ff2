// The serial-number counters that every lane of a gang shares.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "base/session_options.h"
#include "session/serial_numbers.h"

using namespace tarrock;

namespace {

// Each store the counters make appends the pair (VX, config read) that options holds at that
// moment, so the tests can see what was written and in which order.
struct Counters : testing::Test {
    SessionOptions options;
    std::vector<std::pair<std::int32_t, std::uint32_t>> stored;  // (VX, config read) at each store
    SerialNumberCounters numbers{options, [this] {
                                     stored.emplace_back(options.VXSerialNumber, options.ConfigReadSerialNumber);
                                 }};
};

}  // namespace

// The store runs after the counter has moved. The first take hands out 8191 and stores VX 0,
// because the VX counter wraps after 8191. The next take hands out 0 and stores 1. The config-read
// take then hands out 41 and stores 42, which gives the three expected pairs.
TEST_F(Counters, EachNumberIsStoredAsTheCounterMovesAndVxNumbersWrap) {
    options.VXSerialNumber = 8191;
    options.ConfigReadSerialNumber = 41;
    EXPECT_EQ(numbers.take(SerialCounter::vx), 8191);
    EXPECT_EQ(numbers.take(SerialCounter::vx), 0);
    EXPECT_EQ(numbers.take(SerialCounter::configRead), 41);
    const std::vector<std::pair<std::int32_t, std::uint32_t>> expected{{0, 41}, {1, 41}, {1, 42}};
    EXPECT_EQ(stored, expected);
}

TEST_F(Counters, ANumberGivenBackIsNeverUsedUpNorHandedOutTwice) {
    options.VXSerialNumber = 10;
    const std::int64_t first = numbers.take(SerialCounter::vx);
    // The number given back is the last one taken, so the counter returns from 11 to 10, and that
    // value is stored.
    numbers.giveBack(SerialCounter::vx, first);
    EXPECT_EQ(options.VXSerialNumber, 10) << "nothing taken since: the counter moves back";
    EXPECT_EQ(stored.back().first, 10);

    const std::int64_t a = numbers.take(SerialCounter::vx), b = numbers.take(SerialCounter::vx);
    // With b still out, the counter cannot move back past it. It stays at 12, and a is queued to
    // be handed out before the counter moves again.
    numbers.giveBack(SerialCounter::vx, a);  // b is out: a waits for the next unit
    EXPECT_EQ(options.VXSerialNumber, 12);
    EXPECT_EQ(numbers.take(SerialCounter::vx), a);
    EXPECT_EQ(numbers.take(SerialCounter::vx), 12);
    EXPECT_NE(a, b);
}

TEST_F(Counters, LanesTakingAtOnceGetDistinctNumbersWithNoneSkipped) {
    constexpr int kLanes = 4, kUnits = 200;
    std::vector<std::vector<std::int64_t>> taken(kLanes);
    std::vector<std::thread> lanes;
    for (int lane = 0; lane < kLanes; ++lane)
        lanes.emplace_back([&, lane] {
            for (int unit = 0; unit < kUnits; ++unit) {
                const std::int64_t n = numbers.take(SerialCounter::configRead);
                // Every seventh unit (unit % 7 == 3) plays a failed unit, so given-back numbers
                // are mixed in with new ones while the lanes race.
                if (unit % 7 == 3) numbers.giveBack(SerialCounter::configRead, n);  // a failed unit
                else taken[lane].push_back(n);
            }
        });
    for (std::thread& t : lanes) t.join();
    std::set<std::int64_t> all;
    std::size_t count = 0;
    for (const auto& lane : taken) {
        all.insert(lane.begin(), lane.end());
        count += lane.size();
    }
    EXPECT_EQ(all.size(), count) << "a number went to two units";
    // The last store matches the final counter, so no lane's store was overtaken by an older
    // value.
    EXPECT_EQ(stored.back().second, options.ConfigReadSerialNumber);
    // Every number below the counter went to a unit or is handed out before the
    // counter moves again.
    const std::int64_t end = options.ConfigReadSerialNumber;
    // This drains the given-back numbers: each take up to the counter's own value must yield a
    // number no unit received.
    for (std::int64_t n = numbers.take(SerialCounter::configRead); n != end; n = numbers.take(SerialCounter::configRead))
        EXPECT_TRUE(all.insert(n).second) << n;
    // The numbers are distinct and none is negative. With count equal to end and the greatest
    // equal to end - 1, every number below the counter was used.
    EXPECT_EQ(static_cast<std::int64_t>(all.size()), end);
    EXPECT_EQ(*all.rbegin(), end - 1);
}
