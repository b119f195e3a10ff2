// The result panel follows what the runs report: the verdict, the phase with its
// progress, the reason of a failure, a repeat run's units, serial number and time.
#include "app/result_panel.h"

#include <gtest/gtest.h>

namespace tarrock {
namespace {

ProgressBars at(RunPhase phase, int percent = kNoPercent) {
    ProgressBars p;
    p.Phase = phase;
    p.PhasePercent = percent;
    return p;
}

TEST(ResultPanel, RunningShowsThePhaseWithItsOwnPercentageOrItsBar) {
    ResultPanel panel;
    EXPECT_EQ(panel.headline(), "READY");
    panel.showProgress(at(RunPhase::waitingForUnit), 4711);
    EXPECT_EQ(panel.headline(), "RUNNING");
    EXPECT_EQ(panel.detail(), "Waiting for the unit");
    EXPECT_EQ(panel.elapsedText(), "");  // the clock counts for a unit only once it answered
    panel.showProgress(at(RunPhase::restarting, 40), 75);
    EXPECT_EQ(panel.detail(), "Restarting the unit  40%");
    EXPECT_EQ(panel.elapsedText(), "Elapsed time: 1:15");
    ProgressBars writing = at(RunPhase::writingApplication);
    writing.WriteFirmwareProgress = 57;
    panel.showProgress(writing, 76);
    EXPECT_EQ(panel.detail(), "Writing application  57%");
}

TEST(ResultPanel, EndingsShowTheirVerdict) {
    struct Case {
        RunEnd end;
        const char* headline;
        const char* detail;
    };
    for (const Case c : {Case{RunEnd::finished, "PASSED", "Unit finished"},
                         Case{RunEnd::failed, "FAILED", "Logon to target failed! Incorrect password!"},
                         Case{RunEnd::stopped, "STOPPED", "Stopped by the operator"},
                         Case{RunEnd::cancelled, "STOPPED", "Stopped by the operator"}}) {
        ResultPanel panel;
        panel.showProgress(at(RunPhase::loggingOn), 1);
        panel.runEnded({c.end, 0, "Logon to target failed! Incorrect password!"}, 2);
        EXPECT_EQ(panel.headline(), c.headline);
        EXPECT_EQ(panel.detail(), c.detail);
        EXPECT_EQ(panel.elapsedText(), "Elapsed time: 0:02");
    }
}

TEST(ResultPanel, RepeatRunShowsEachGoodUnitUntilTheNextOneAnswers) {
    ResultPanel panel;
    panel.showProgress(at(RunPhase::identifying), 3);
    panel.setSerialNumber("S201120345");
    panel.showProgress(at(RunPhase::finishing), 9);
    panel.showProgress(at(RunPhase::waitingForNextUnit), 12);
    EXPECT_EQ(panel.headline(), "PASSED");
    EXPECT_EQ(panel.detail(), "Waiting for the next unit");
    EXPECT_EQ(panel.serialNumberText(), "Serial number: S201120345");
    EXPECT_EQ(panel.elapsedText(), "Elapsed time: 0:09");  // the unit's time, not the wait's

    panel.setSerialNumber("");  // the next unit's record is not read yet
    EXPECT_EQ(panel.serialNumberText(), "Serial number: S201120345");
    panel.showProgress(at(RunPhase::loggingOn), 0);
    EXPECT_EQ(panel.headline(), "RUNNING");
    EXPECT_EQ(panel.serialNumberText(), "");  // never the last unit's number on this one

    panel.showProgress(at(RunPhase::finishing), 8);
    panel.showProgress(at(RunPhase::waitingForNextUnit), 15);
    panel.runEnded({RunEnd::stopped, 2, ""}, 30);
    EXPECT_EQ(panel.headline(), "STOPPED");
    EXPECT_EQ(panel.detail(), "Stopped by the operator (2 units passed)");
    EXPECT_EQ(panel.elapsedText(), "Elapsed time: 0:08");

    // A new run starts clean.
    panel.showProgress(at(RunPhase::waitingForUnit), 0);
    EXPECT_EQ(panel.headline(), "RUNNING");
    EXPECT_EQ(panel.serialNumberText(), "");
    EXPECT_EQ(panel.elapsedText(), "");
}

}  // namespace
}  // namespace tarrock
