/*
 * Wraps a run in the Start/Stop rules: runOnPort blocks in RunOperation::run until RunFlag drops,
 * while Stop and RequestClose only clear it and tidy the window. runActive_ bars a second run
 * inside an unwinding one, and closePending_ holds a close until cleanup.
 */
#include "session/run_control.h"

#include <string>

#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/session_files.h"
#include "link/link.h"
#include "serial/serial_port.h"

namespace tarrock {

// A press while a stopped run unwinds sees RunFlag false and runActive_ true, so it does nothing.
void RunControl::SSButtonClick() {
    if (c_.RunFlag)
        Stop();
    else if (!runActive_)
        Start();
}

std::optional<RunResult> RunControl::Start() {
    if (runActive_ || !prepareStart()) return std::nullopt;
    return runOnPort();
}

bool RunControl::prepareStart() {
    SessionOptions& o = c_.options;
    if (o.ProductionMode && !c_.production) {
        c_.transcript.write(0, "Error: Production mode runs are not available in this version.");
        return false;
    }
    c_.window.ResetDisplay();
    c_.fromFile.reset();
    FirmwareImage& image = c_.files.firmware;
    // Clears the firmware image's identity left by a previous run before any file is loaded.
    image.flashBiosVersion = image.flashBiosType = image.hardwareType = 0;
    image.flashType = 0;
    image.flashSectorsPerBlock = image.maxFlashSectors = 0;
    // In production mode the files are loaded per unit, once its product is known.
    if (!o.ProductionMode &&
        LoadSessionFiles(SessionFilesContext{c_.transcript, o, c_.fromFile, c_.boxes, c_.CfgWrFileBox}, c_.files))
        return false;
    // Reached only when loading succeeded or was skipped; the password decides.
    return c_.window.EnsureLogonPassword();
}

std::optional<RunResult> RunControl::runOnPort() {
    if (runActive_ || !openPort()) return std::nullopt;
    c_.window.SetStartStopCaption("Stop");
    c_.window.SetControlsIdle(false);
    // Set before the run starts, as RunOperation loops only while RunFlag holds.
    c_.RunFlag = true;
    runActive_ = true;
    RunOperation run(c_);
    run.onState = onState;
    const RunResult result = run.run(OperationState::Init);
    runActive_ = false;
    // A run ended by a window close has not passed the Stop state.
    c_.ComPort1.Close();
    c_.window.HideConnectDialog();
    c_.window.SetStartStopCaption("Start");
    c_.window.SetControlsIdle(true);
    c_.window.SetStartStopEnabled(true);
    // A close asked for during the run is finished only now, after the port and window are reset.
    if (closePending_) {
        closePending_ = false;
        c_.window.FinishPendingClose();
    }
    return result;
}

// 9600 Bd, 8 data bits, 1 stop bit, no parity, DTR and RTS off, no flow control.
bool RunControl::openPort() {
    TCustomSerialPort& port = c_.ComPort1;
    try {
        // Any setter or Open may throw ESerialPort; the error goes to the transcript and a message
        // box, and Start does nothing.
        port.SetPort("COM" + std::to_string(c_.options.ComPortNumber));
        port.SetDataBits(TDataBits::db8);
        port.SetStopBits(TStopBits::sbOne);
        port.SetParityBits(TParityBits::prNone);
        port.SetFlowControl(TSerialFlowControl{});
        port.SetBaudRate(TBaudRate::br9600);
        port.Open();
    } catch (const ESerialPort& e) {
        c_.transcript.write(0, e.what());
        c_.boxes.messageBox(e.what(), "Kelm Tarrock");
        return false;
    }
    return port.Connected();
}

void RunControl::Stop() {
    c_.window.SetStartStopCaption("Start");
    c_.RunFlag = false;
    c_.ComPort1.Close();
    c_.window.HideConnectDialog();
    c_.window.SetControlsIdle(true);
    // The stopped run still has to unwind; a new Start would run inside it.
    if (runActive_) c_.window.SetStartStopEnabled(false);
    c_.transcript.write(0, "Operation cancelled by user");
}

// Always drops RunFlag; with a run on the stack the close waits for FinishPendingClose.
bool RunControl::RequestClose() {
    c_.RunFlag = false;
    if (!runActive_) return true;
    closePending_ = true;
    return false;
}

}  // namespace tarrock
