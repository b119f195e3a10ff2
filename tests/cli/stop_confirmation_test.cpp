// Ctrl+C in the middle of a write needs a second press within five seconds.
#include <gtest/gtest.h>

#include <vector>

#include "cli/stop_signals.h"

namespace tarrock::cli {
namespace {

using namespace std::chrono_literals;

// One delivered signal, whether a write is in progress, the delay since the previous press and the
// expected answer from stopsNow.
struct Press {
    StopSignal signal;
    bool writing;
    Duration after;  // since the previous press
    bool stops;
};

struct StopCase {
    const char* name;
    std::vector<Press> presses;
};

class StopConfirmationTable : public ::testing::TestWithParam<StopCase> {};

// A single StopConfirmation receives every press, so its state carries over. The clock starts at
// the default TimePoint and advances by each press's delay.
TEST_P(StopConfirmationTable, StopsOnlyWhenTheOperatorMeansIt) {
    StopConfirmation confirmation;
    TimePoint now{};
    int i = 0;
    for (const Press& p : GetParam().presses) {
        now += p.after;
        EXPECT_EQ(confirmation.stopsNow(p.signal, p.writing, now), p.stops) << "press " << i++;
    }
}

constexpr auto kInt = StopSignal::interrupt;
constexpr auto kTerm = StopSignal::terminate;

// Exactly 5 s still counts as within the window. A press after 6 s warns again and opens a new
// window, so the next press 1 s later stops.
INSTANTIATE_TEST_SUITE_P(
    Presses, StopConfirmationTable,
    ::testing::Values(StopCase{"InterruptOutsideAWrite", {{kInt, false, 0s, true}}},
                      StopCase{"TerminateDuringAWrite", {{kTerm, true, 0s, true}}},
                      StopCase{"FirstInterruptDuringAWriteWarns", {{kInt, true, 0s, false}}},
                      StopCase{"SecondInterruptWithinFiveSeconds", {{kInt, true, 0s, false}, {kInt, true, 5s, true}}},
                      StopCase{"SecondInterruptTooLateWarnsAgain",
                               {{kInt, true, 0s, false}, {kInt, true, 6s, false}, {kInt, true, 1s, true}}},
                      StopCase{"InterruptAfterTheWriteEnded", {{kInt, true, 0s, false}, {kInt, false, 30s, true}}}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarrock::cli
