/*
 * Drives one port's run on the calling thread and turns its operation states into lane phases,
 * progress, identity and one result per unit for the listener. run() puts a 50 ms tick on the
 * lane's own loop and then blocks in runOnPort(); the tick applies a pending stop, refreshes the
 * atomic unitBeingWritten_ flag and reports changed progress and identity. onState follows the
 * unit in hand through unitActive_ and finishing_, and reportUnit closes that unit, counting it as
 * good or failed in outcome_. Transcript lines go to the listener and, when a shared log exists,
 * to the log under the port's name.
 */
#include "gang/lane.h"

#include <chrono>
#include <span>

#include "gang/line_log.h"
#include "gang/shared_production.h"
#include "production/serial_number.h"
#include "session/serial_numbers.h"

namespace tarrock {

namespace {

// How often a lane looks for a stop request and for changed progress and identity.
constexpr std::chrono::milliseconds kLaneTick{50};

// Without a resolver, every name asked for resolves to the setup's port name itself.
PortResolver deviceResolver(const LaneSetup& setup) {
    if (setup.resolver) return setup.resolver;
    return [device = setup.port](const std::string&) { return device; };
}

}  // namespace

std::string_view phaseName(LanePhase phase) {
    switch (phase) {
    case LanePhase::idle: return "idle";
    case LanePhase::waiting: return "waiting";
    case LanePhase::connecting: return "connecting";
    case LanePhase::writing: return "writing";
    case LanePhase::verifying: return "verifying";
    case LanePhase::passed: return "passed";
    case LanePhase::failed: return "failed";
    case LanePhase::stopped: return "stopped";
    }
    // Reached only for a value outside the enum, which is then named idle.
    return "idle";
}

Lane::Lane(LaneSetup setup, const LaneShared& shared, LaneListener& listener, Clock& clock)
    : setup_(std::move(setup)),
      shared_(shared),
      listener_(listener),
      options_(shared.options),
      transcript_(clock, options_.DebugLevel),
      cfgWrFileBox_(options_.ConfigWriteFile),
      hexFileBox_(options_.FirmwareFile),
      core_(LaneOwner{clock, transcript_, options_, *this, *this, cfgWrFileBox_, shared.numbers}, setup_.backend,
            deviceResolver(setup_), shared.files, shared.fromFile),
      production_(shared.production ? std::make_unique<LaneProduction>(*shared.production, transcript_, clock,
                                                                       options_, cfgWrFileBox_, hexFileBox_,
                                                                       core_.files.config.readImage)
                                    : nullptr) {
    // Wiring is done once every member is built. A null production_ leaves the control without
    // production, and the view and state hook route transcript lines and state changes back into
    // this lane.
    core_.control.setProduction(production_.get());
    transcript_.setView(this);
    core_.control.onState = [this](const RunOperation& run, OperationState state) { onState(run, state); };
}

Lane::~Lane() {
    // The view is detached first so that the transcript stops calling into a lane that is being
    // destroyed.
    transcript_.setView(nullptr);
    core_.RunFlag = false;
}

LaneOutcome Lane::run() {
    // A stop that arrived before run() ends the lane without opening the port, and outcome_.run
    // stays empty.
    if (stopRequested_) {
        setPhase(LanePhase::stopped);
        return outcome_;
    }
    // The tick runs on the run's own loop, so a stop requested on another thread reaches the run
    // only here, within kLaneTick.
    const EventLoop::Id tick = core_.loop.every(kLaneTick, [this] {
        if (stopRequested_) applyStop();
        unitBeingWritten_ = core_.unitBeingWritten();
        reportDisplay();
    });
    outcome_.run = core_.control.runOnPort();
    core_.loop.cancel(tick);
    // Once the tick is cancelled nothing refreshes the flag, so it is cleared for other threads
    // that ask.
    unitBeingWritten_ = false;
    // cut must be taken before reportUnit clears unitActive_ and finishing_. A unit that reached
    // Finish counts as good even when stopped, while one still active without Finish is reported
    // failed.
    const bool cut = unitActive_ && !finishing_;  // stopped in the middle of a unit
    if (finishing_) reportUnit(true);
    if (unitActive_) {
        // Cut short by Stop: whatever the step in progress said as it gave up, the
        // unit failed because the operator stopped it.
        lastFailure_ = "Operation cancelled by user";
        reportUnit(false);
    }
    if (!outcome_.run) {
        setPhase(LanePhase::failed);  // the port did not open
    } else if (outcome_.run->end == RunEnd::stopped || outcome_.run->end == RunEnd::cancelled) {
        // A stopped run keeps passed only when no unit was cut and the last phase was passed, for
        // instance when it is stopped while waiting after a good unit.
        if (cut || phase_ != LanePhase::passed) setPhase(LanePhase::stopped);
    }
    return outcome_;
}

void Lane::applyStop() {
    // The request is consumed so that each request is applied only once.
    stopRequested_ = false;
    if (connectVisible_) {
        connectVisible_ = false;  // Cancel: the run ends at its next look at the dialog
        return;
    }
    // Stop is sent only while the run flag is still up.
    if (core_.RunFlag) core_.control.Stop();
}

void Lane::onState(const RunOperation& run, OperationState state) {
    using S = OperationState;
    switch (state) {
    case S::Init:
        if (finishing_) reportUnit(true);
        break;
    case S::Logon:
        // Repeated Logon states within one unit count it only once.
        if (!unitActive_) {
            unitActive_ = true;
            ++units_;
        }
        if (phase_ == LanePhase::waiting || phase_ == LanePhase::passed) setPhase(LanePhase::connecting);
        break;
    case S::UpdateFirmware:
        // Once the firmware update reaches step 4 the phase becomes verifying, and it never drops
        // back to writing.
        if (phase_ != LanePhase::verifying) setPhase(run.biosUpdateStep() >= 4 ? LanePhase::verifying : LanePhase::writing);
        break;
    case S::ReadConfigLegacy:
    case S::ReadConfig:
        if (options_.ReadConfigBox) setPhase(LanePhase::writing);
        break;
    case S::WriteConfigLegacy:
    case S::WriteConfig:
        if (options_.WriteConfigBox) setPhase(LanePhase::writing);
        break;
    case S::Finish:
        // The unit is reported good later, at the next Init or at the end of run(). With units = 3
        // and 2 good so far, 2 + 1 >= 3 turns repeat off.
        finishing_ = true;
        // The last unit's Finish ends the run as it would without "Repeat operation".
        if (setup_.units && outcome_.good + 1 >= *setup_.units) options_.repeatBox = false;
        break;
    case S::Failed:
        // The run's own reason: the elapsed time's line after a unit failed at its
        // label or log line is none.
        lastFailure_ = run.failureReason();
        reportUnit(false);
        break;
    default:
        break;
    }
}

void Lane::setPhase(LanePhase phase) {
    // The listener hears each change of phase once and never a repeat of the same phase.
    if (phase == phase_) return;
    phase_ = phase;
    listener_.lanePhase(*this, phase);
}

void Lane::ShowConnectDialog() {
    connectVisible_ = true;
    setPhase(LanePhase::waiting);
}

void Lane::ResetDisplay() {
    core_.progress = ProgressBars{};
    core_.fromTarget.reset();
}

void Lane::addTranscriptEntry(int level, std::string_view text, const std::string& line) {
    unitBeingWritten_ = core_.unitBeingWritten();  // before anyone hears the line that a write began
    listener_.laneLine(*this, level, text, line);
    // A line with empty text still goes to the log, as just the port prefix, e.g. "[p1] ".
    if (shared_.log) shared_.log->writeLine("[" + setup_.port + "] " + (text.empty() ? std::string() : line));
}

void Lane::messageBox(const std::string& text, const std::string&) { listener_.laneMessage(*this, text); }

void Lane::reportDisplay() {
    // Pointers to members let one loop compare and report each bar, and only bars whose value
    // changed since the last report reach the listener.
    const std::pair<std::string_view, int ProgressBars::*> bars[] = {
        {"readConfig", &ProgressBars::ReadConfigProgress},
        {"writeConfig", &ProgressBars::WriteConfigProgress},
        {"firmware", &ProgressBars::WriteFirmwareProgress},
    };
    for (const auto& [name, bar] : bars)
        if (core_.progress.*bar != shownProgress_.*bar) {
            shownProgress_.*bar = core_.progress.*bar;
            listener_.laneProgress(*this, name, core_.progress.*bar);
        }
    const IdentityColumn& t = core_.fromTarget;
    const IdentityColumn& s = shownIdentity_;
    if (t.FBVer != s.FBVer || t.FBType != s.FBType || t.HWType != s.HWType || t.StoredCsum != s.StoredCsum ||
        t.CalcCsum != s.CalcCsum || t.ProtVer != s.ProtVer) {
        shownIdentity_ = core_.fromTarget;
        // The shown identity is updated even when nothing is sent, so an identity whose three
        // fields are all "---" is remembered but never reported.
        if (t.HWType != "---" || t.FBVer != "---" || t.ProtVer != "---") listener_.laneIdentity(*this, t);
    }
}

void Lane::reportUnit(bool ok) {
    reportDisplay();
    // A unit that failed before Logon was never counted, so it takes its number here: after 2
    // units, such a failure reports unit 3.
    if (!unitActive_ && !finishing_) ++units_;  // failed before it could log on
    UnitResult result;
    result.ok = ok;
    result.unit = units_;
    result.seconds = core_.link.SecondsCounter;
    // The serial number comes from the read configuration image at kSerialNumberAddress, and it is
    // reported only in production mode and only when the record holds one.
    const std::span<const std::uint8_t, kSerialNumberRecordSize> record(
        core_.files.config.readImage.data() + kSerialNumberAddress, kSerialNumberRecordSize);
    if (options_.ProductionMode && hasSerialNumber(record)) result.serial = FormatSerialNumber(record);
    if (!ok) result.reason = lastFailure_;
    // Clearing both flags closes the unit in hand, so a later Init or the end of run() does not
    // report it a second time.
    unitActive_ = finishing_ = false;
    ++(ok ? outcome_.good : outcome_.failed);
    setPhase(ok ? LanePhase::passed : LanePhase::failed);
    listener_.laneResult(*this, result);
}

}  // namespace tarrock
