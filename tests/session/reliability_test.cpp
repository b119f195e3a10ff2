// Robustness against a poor line: bit errors, lost and late replies. A run either
// succeeds with the unit's flash identical to the image, or fails with its reason
// in the transcript; it never reports success with a wrong image and never waits
// beyond its time-outs.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/session/checks.h"
#include "tests/session/run_bench.h"

using namespace tarrock;
using namespace tarrock::test;
using namespace std::chrono_literals;

namespace {

// Far beyond any run's time-outs: a run still going then has hung.
constexpr Duration kHangGuard = 30min;

}  // namespace

TEST(Reliability, APoorLineNeverYieldsASuccessWithAWrongImage) {
    struct Line {
        double bitFlipRate, dropRate, delayRate;
    };
    const Line lines[] = {{1e-4, 0.01, 0.01}, {1e-3, 0.002, 0.002}, {3e-4, 0.0, 0.05}};
    int succeeded = 0, failed = 0;
    for (std::uint8_t protocol : {2, 4}) {
        for (const Line& line : lines) {
            for (std::uint32_t seed = 1; seed <= 6; ++seed) {
                SCOPED_TRACE("protocol " + std::to_string(protocol) + ", flip rate " + std::to_string(line.bitFlipRate) +
                             ", seed " + std::to_string(seed));
                sim::UnitOptions unit = unitOptions(protocol);
                unit.faults = sim::FaultOptions{seed, line.bitFlipRate, line.dropRate, line.delayRate, 400ms};
                RunBench bench(unit, BenchOptions{.debugLevel = 0});
                bench.options.FirmwareFFElimination = seed % 2 == 0;
                ImageSpec spec;
                spec.dataEnd = 0xC000;
                spec.salt = static_cast<std::uint8_t>(seed);
                bench.useFirmware(type4Image(spec));
                const auto repower = bench.repowerWhileUnannounced();
                bool hung = false;
                bench.loop.after(kHangGuard, [&] {
                    hung = bench.RunFlag;
                    if (hung) bench.control.Stop();
                });

                const auto result = bench.start();
                bench.loop.cancel(repower);
                ASSERT_TRUE(result);
                EXPECT_FALSE(hung);
                if (result->end == RunEnd::finished) {
                    ++succeeded;
                    EXPECT_TRUE(bench.wrote("Firmware update completed successfully!"));
                    EXPECT_TRUE(flashHoldsImage(bench));
                } else {
                    ++failed;
                    EXPECT_EQ(result->end, RunEnd::failed);
                    EXPECT_EQ(bench.boxTexts(), std::vector<std::string>{kFailedBox});
                    EXPECT_FALSE(bench.wrote("Firmware update completed successfully!"));
                    // The reason precedes the box: more than the blank line that starts the unit.
                    EXPECT_GE(bench.memo.lines.size(), 2u);
                }
            }
        }
    }
    EXPECT_GT(succeeded, 0) << "the line is not so poor that nothing gets through";
    EXPECT_GT(failed, 0) << "the faults were felt";
}
