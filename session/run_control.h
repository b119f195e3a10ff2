#pragma once
// The Start/Stop button's rules around a run: what Start checks and prepares
// before it runs RunOperation, what Stop does, and closing the window while a run
// is in progress. The window's SSButtonClick calls SSButtonClick() here; its
// FormClose and Exit call RequestClose().
//
//     RunControl control(context);        // the window owns it beside the state
//     void TForm1::SSButtonClick() { control.SSButtonClick(); }
//
// Start returns only when the run has ended: the run keeps the window alive by
// dispatching the event loop, inside which Stop, the timers and received bytes run.

#include <functional>
#include <optional>

#include "session/run_context.h"
#include "session/run_operation.h"

namespace tarrock {

class RunControl {
public:
    explicit RunControl(const RunContext& context) : c_(context) {}
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // Start while no run is in progress, Stop while one is. A press while a stopped
    // run is still unwinding is ignored (the button is disabled until it returns).
    void SSButtonClick();

    // Start: loads the run's files, asks for the logon password, opens the port at
    // 9600 Bd and runs RunOperation until it ends. Returns how it ended, or nothing
    // when the run did not start (the reason is in the transcript or a message box).
    std::optional<RunResult> Start();

    // The first half of Start: checks that the run can begin, clears the display,
    // loads the run's files (outside production mode) and makes sure of the logon
    // password. False when the run must not start (the reason is in the transcript).
    bool prepareStart();

    // The second half of Start, for files loaded and a password set elsewhere (a
    // lane of a gang gets its copy of the files its gang loaded once): opens the
    // port and runs RunOperation until it ends. Nothing when the port does not open
    // (the reason is in the transcript and a message box).
    std::optional<RunResult> runOnPort();

    // Stop: ends the run at its next check of RunFlag, without a message box.
    void Stop();

    // The window is to close (FormClose, Exit). True: close now. False: a run is
    // still unwinding; it has been stopped, and RunWindow::FinishPendingClose is
    // called once it has returned.
    bool RequestClose();

    // Production mode's per-unit services (null: production runs are refused at
    // Start), for an owner that builds them on the run's files once those exist.
    void setProduction(ProductionUnit* production) { c_.production = production; }

    // Handed to every run (RunOperation::onState).
    std::function<void(const RunOperation&, OperationState)> onState;

    // A RunOperation is on the stack (also while it unwinds after Stop).
    bool runActive() const { return runActive_; }

private:
    bool openPort();

    RunContext c_;
    bool runActive_ = false;
    bool closePending_ = false;
};

}  // namespace tarrock
