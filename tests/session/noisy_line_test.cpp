// A line that corrupts 0.1% of the bytes each way: nearly every update gets
// through with the image intact, and none reports success with a wrong image.
// (build/bin/bench_noisy_line runs the same sweep over 100 updates.)

#include <gtest/gtest.h>

#include "tests/session/noisy_line.h"

using namespace tarrock::test;

TEST(NoisyLine, NearlyEveryUpdateGetsThroughAndNoneReportsAWrongImage) {
    constexpr int kUpdates = 20;
    const SweepFigures figures = sweepNoisyLine(kUpdates, 0.001);
    EXPECT_EQ(figures.wrongImageReported, 0);
    EXPECT_GE(figures.succeeded * 100, kUpdates * 95);
    for (const std::string& failure : figures.failures) ADD_FAILURE() << failure;
    EXPECT_GT(figures.readBack, 0) << "the line's errors call for the read-back";
}
