/*
 * Turns what a run reports into the panel's verdict and texts. showProgress and runEnded change
 * the state, setSerialNumber adds the unit's number, and headline, detail, serialNumberText and
 * elapsedText only read it. The flag runOpen_ marks a run between its first progress report and
 * runEnded, so the first report of the next run clears the last run's reason, serial number, unit
 * count and time.
 */
#include "app/result_panel.h"

namespace tarrock {

namespace {

bool waiting(RunPhase phase) {
    return phase == RunPhase::none || phase == RunPhase::waitingForUnit || phase == RunPhase::waitingForNextUnit;
}

// The phase's progress: its own percentage, else the bar that belongs to it.
int phasePercent(const ProgressBars& p) {
    // A phase may bring its own percentage; only when it has none does the bar of the phase stand
    // in, and phases without a bar give kNoPercent.
    if (p.PhasePercent != kNoPercent) return p.PhasePercent;
    switch (p.Phase) {
    case RunPhase::writingFlashBios:
    case RunPhase::writingApplication: return p.WriteFirmwareProgress;
    case RunPhase::readingConfig: return p.ReadConfigProgress;
    case RunPhase::writingConfig: return p.WriteConfigProgress;
    default: return kNoPercent;
    }
}

}  // namespace

std::string phaseName(RunPhase phase) {
    switch (phase) {
    case RunPhase::none: return "Starting";
    case RunPhase::waitingForUnit: return "Waiting for the unit";
    case RunPhase::waitingForNextUnit: return "Waiting for the next unit";
    case RunPhase::restarting: return "Restarting the unit";
    case RunPhase::loggingOn: return "Logging on";
    case RunPhase::identifying: return "Reading the unit's identity";
    case RunPhase::writingFlashBios: return "Writing Flash BIOS";
    case RunPhase::writingApplication: return "Writing application";
    case RunPhase::verifying: return "Verifying";
    case RunPhase::readingConfig: return "Reading config";
    case RunPhase::writingConfig: return "Writing config";
    case RunPhase::finishing: return "Finishing";
    }
    return "";
}

void ResultPanel::showProgress(const ProgressBars& progress, unsigned elapsedSeconds) {
    if (!runOpen_) {
        // The first report of a new run: nothing of the last one stays.
        runOpen_ = true;
        unitsFinished_ = 0;
        reason_.clear();
        serialNumber_.clear();
        elapsedKnown_ = false;
    }
    if (progress.Phase == RunPhase::waitingForNextUnit) {
        // A unit counts once, on the switch from running to waiting; further reports while waiting
        // find passed and count nothing.
        if (verdict_ == Verdict::running) ++unitsFinished_;
        verdict_ = Verdict::passed;  // the last unit's figures stay until the next one answers
    } else {
        // The elapsed time goes too, and counts again only once the phase has moved past the
        // waiting ones.
        if (verdict_ == Verdict::passed) {
            serialNumber_.clear();
            elapsedKnown_ = false;
        }
        verdict_ = Verdict::running;
        // While waiting for a unit the run's seconds belong to no unit, so the time is not taken.
        if (!waiting(progress.Phase)) {
            elapsedKnown_ = true;
            elapsedSeconds_ = elapsedSeconds;
        }
    }
    progress_ = progress;
}

void ResultPanel::setSerialNumber(const std::string& serialNumber) {
    if (!serialNumber.empty()) serialNumber_ = serialNumber;
}

void ResultPanel::runEnded(const RunResult& result, unsigned elapsedSeconds) {
    runOpen_ = false;
    // The end time replaces the last one only if a unit answered and the run did not end while
    // waiting; otherwise the time from the last working phase stays, or there is none.
    if (elapsedKnown_ && !waiting(progress_.Phase)) elapsedSeconds_ = elapsedSeconds;
    unitsFinished_ = result.unitsFinished;
    switch (result.end) {
    case RunEnd::finished: verdict_ = Verdict::passed; break;
    case RunEnd::failed:
        verdict_ = Verdict::failed;
        reason_ = result.failureReason.empty() ? "See transcript for details" : result.failureReason;
        break;
    case RunEnd::cancelled:
    case RunEnd::stopped: verdict_ = Verdict::stopped; break;
    }
}

std::string ResultPanel::headline() const {
    switch (verdict_) {
    case Verdict::idle: return "READY";
    case Verdict::running: return "RUNNING";
    case Verdict::passed: return "PASSED";
    case Verdict::failed: return "FAILED";
    case Verdict::stopped: return "STOPPED";
    }
    return "";
}

std::string ResultPanel::detail() const {
    // The count shows from two units on: 3 gives " (3 units passed)", while 1 gives nothing.
    const std::string units = unitsFinished_ > 1 ? " (" + std::to_string(unitsFinished_) + " units passed)" : "";
    switch (verdict_) {
    case Verdict::idle: return "Press Start";
    case Verdict::running: {
        const int percent = phasePercent(progress_);
        return phaseName(progress_.Phase) + (percent == kNoPercent ? "" : "  " + std::to_string(percent) + "%");
    }
    case Verdict::passed:
        return (progress_.Phase == RunPhase::waitingForNextUnit ? "Waiting for the next unit" : "Unit finished") +
               units;
    case Verdict::failed: return reason_;
    case Verdict::stopped: return "Stopped by the operator" + units;
    }
    return "";
}

std::string ResultPanel::serialNumberText() const {
    return serialNumber_.empty() ? "" : "Serial number: " + serialNumber_;
}

std::string ResultPanel::elapsedText() const {
    if (!elapsedKnown_) return "";
    // For 67 seconds: 67 / 60 = 1 and 67 % 60 = 7, padded to "1:07".
    const unsigned seconds = elapsedSeconds_ % 60;
    return "Elapsed time: " + std::to_string(elapsedSeconds_ / 60) + (seconds < 10 ? ":0" : ":") +
           std::to_string(seconds);
}

}  // namespace tarrock
