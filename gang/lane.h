#pragma once
// A lane: one port with a run of its own. It owns everything a run works on (its
// LaneCore: the event loop, the serial port, the run flag, the link with its timers,
// sequence bits, seed counter and cipher mode, the target commands, the session's
// images, the identity columns and the progress bars; and its own options and
// transcript), so nothing of one lane can be seen or changed by another. The
// window's single-unit run is built on the same LaneCore. What all lanes share (the operator's choices, the files read
// once, the serial-number counters, production's catalogue, labels and log,
// "tarrock.log") comes in a LaneShared, each part safe for several threads.
//
// run() runs the lane on the calling thread until its run ends; a gang gives each
// lane a thread of its own. requestStop() may be called from any thread.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/session_files.h"
#include "gang/lane_events.h"
#include "serial/serial_port.h"
#include "session/lane_core.h"

namespace tarrock {

class LaneProduction;
class LineLog;
class SerialNumberCounters;
class SharedProduction;

// What every lane of a gang shares. All of it must outlive the lanes.
struct LaneShared {
    const SessionOptions& options;  // the operator's choices (password included); each lane copies them
    const SessionFiles& files;      // loaded once at Start; each lane copies them
    const IdentityColumn& fromFile;  // what loading them showed
    SerialNumberCounters& numbers;
    LineLog* log = nullptr;                 // "tarrock.log"; null: not logging
    SharedProduction* production = nullptr;  // production mode; null: off
};

struct LaneSetup {
    std::string port;  // as the operator named it; names the lane in every line
    // The device the port opens (null: the port name is the device).
    PortResolver resolver;
    // The line to the unit (null: the platform's serial port). Called once, with
    // the lane's own loop (in-process simulated units live there).
    SerialBackendFactory backend;
    std::optional<unsigned> units;  // with "Repeat operation": end after this many good units
};

// How a lane's run ended: nothing when it never started (stopped before, or the
// port did not open), and its units.
struct LaneOutcome {
    std::optional<RunResult> run;
    unsigned good = 0;
    unsigned failed = 0;
};

class Lane final : private RunWindow, private TranscriptView, private MessageBoxes {
public:
    Lane(LaneSetup setup, const LaneShared& shared, LaneListener& listener, Clock& clock);
    ~Lane() override;
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // Opens the port and runs until the run ends (see LaneOutcome).
    LaneOutcome run();
    // Any thread: ends the run as the Stop button does (while the lane waits for a
    // unit, as Cancel in the Connect dialog). Takes effect within a tick.
    void requestStop() { stopRequested_ = true; }
    // Any thread: the lane's unit is being written (LaneCore::unitBeingWritten as
    // of the lane's last line or tick).
    bool unitBeingWritten() const { return unitBeingWritten_; }

    const std::string& port() const { return setup_.port; }
    // For the lane's own thread and listener only.
    const SessionOptions& options() const { return options_; }

private:
    // RunWindow
    void ShowConnectDialog() override;
    void HideConnectDialog() override { connectVisible_ = false; }
    bool ConnectDialogVisible() const override { return connectVisible_; }
    void ResetDisplay() override;
    void SetControlsIdle(bool) override {}
    void SetStartStopCaption(const std::string&) override {}
    void SetStartStopEnabled(bool) override {}
    bool EnsureLogonPassword() override { return !options_.LogonPassword.empty(); }
    void FinishPendingClose() override {}
    // TranscriptView
    void addTranscriptEntry(int level, std::string_view text, const std::string& line) override;
    void addTranscriptLine(const std::string& line) override { addTranscriptEntry(0, line, line); }
    void appendTranscriptText(std::string_view text) override { listener_.laneEcho(*this, text); }
    // MessageBoxes
    void messageBox(const std::string& text, const std::string& caption) override;
    bool askYesNo(const std::string& text, const std::string& caption) override {
        return listener_.laneQuestion(*this, text, caption);
    }

    void onState(const RunOperation& run, OperationState state);
    void setPhase(LanePhase phase);
    void applyStop();
    void reportDisplay();  // progress bars and identity that changed since last time
    void reportUnit(bool ok);

    LaneSetup setup_;
    const LaneShared& shared_;
    LaneListener& listener_;
    SessionOptions options_;
    Transcript transcript_;
    std::string cfgWrFileBox_;
    std::string hexFileBox_;
    LaneCore core_;
    std::unique_ptr<LaneProduction> production_;

    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> unitBeingWritten_{false};
    bool connectVisible_ = false;
    LanePhase phase_ = LanePhase::idle;
    // The unit in hand.
    bool unitActive_ = false;  // announced itself and has no result yet
    bool finishing_ = false;   // reached Finish
    unsigned units_ = 0;       // units seen so far
    LaneOutcome outcome_;
    std::string lastFailure_;  // why the unit in hand failed
    ProgressBars shownProgress_;
    IdentityColumn shownIdentity_;
};

}  // namespace tarrock
