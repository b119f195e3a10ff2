#pragma once
// The result panel beside the Start button: what an operator reads at arm's
// length. It holds no rule of the run: it is fed what a run reports (its phase
// and progress, its elapsed time, the unit's serial number, how it ended) and says
// what to show. Self-contained, so that a station running several units at once
// can show one per unit.
//
//     panel.showProgress(progress, link.SecondsCounter);  // on every refresh of a run
//     panel.setSerialNumber("S201120345");                 // once the unit's is known
//     panel.runEnded(result, link.SecondsCounter);         // when the run has returned

#include <string>

#include "base/display.h"
#include "session/run_operation.h"

namespace tarrock {

enum class Verdict {
    idle,     // no run yet
    running,
    passed,   // the last unit finished (also while a repeat run waits for the next)
    failed,
    stopped,  // Stop, Cancel in the Connect dialog, or the window closed
};

class ResultPanel {
public:
    // The run's report while it goes on. A run that has left the wait for its next
    // unit shows as running again, without the previous unit's serial number.
    void showProgress(const ProgressBars& progress, unsigned elapsedSeconds);
    // The unit's serial number; an empty text (not known yet) changes nothing.
    void setSerialNumber(const std::string& serialNumber);
    void runEnded(const RunResult& result, unsigned elapsedSeconds);

    Verdict verdict() const { return verdict_; }
    // "READY", "RUNNING", "PASSED", "FAILED" or "STOPPED".
    std::string headline() const;
    // One line under it: the phase and its percentage while running, the failure
    // reason, or what comes next.
    std::string detail() const;
    // "Serial number: S201120345", or "" when none is known.
    std::string serialNumberText() const;
    // "Elapsed time: 1:07" (minutes and seconds), or "" before a unit has answered.
    std::string elapsedText() const;

private:
    Verdict verdict_ = Verdict::idle;
    ProgressBars progress_;
    std::string reason_;
    std::string serialNumber_;
    unsigned elapsedSeconds_ = 0;
    bool elapsedKnown_ = false;  // a unit has answered, so the run's clock counts for it
    unsigned unitsFinished_ = 0;
    bool runOpen_ = false;  // a run has reported and not yet ended
};

// The name of a phase as the panel shows it ("Writing application").
std::string phaseName(RunPhase phase);

}  // namespace tarrock
