// The run's loop and the states that frame a unit: Init, Finish, Failed and Stop.

#include <algorithm>
#include <string>

#include "base/display.h"
#include "base/event_loop.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/session_files.h"
#include "link/link.h"
#include "serial/serial_port.h"
#include "session/run_operation.h"
#include "session/target_info.h"

namespace tarrock {

namespace {
constexpr const char* kCaption = "Kelm Tarrock";
}

bool RunOperation::running() const { return c_.RunFlag; }

RunResult RunOperation::run(OperationState initial) {
    OperationState state = initial;
    UnitSeen = false;
    result_ = RunResult{};
    while (running()) {
        if (onState) onState(*this, state);
        showStatePhase(state);
        const OperationState next = execute(state);
        if (next == OperationState::Failed && result_.failureReason.empty())
            result_.failureReason = c_.transcript.lastResultText();
        state = next;
        c_.loop.dispatchPending();
    }
    c_.progress.UnitBeingWritten = false;
    return result_;
}

void RunOperation::showPhase(RunPhase phase, int percent) {
    c_.progress.Phase = phase;
    c_.progress.PhasePercent = percent;
}

void RunOperation::showStatePhase(OperationState state) {
    using S = OperationState;
    const SessionOptions& o = c_.options;
    // From the first area of a firmware update until its checksum is confirmed the
    // unit holds part of the new firmware; a config write leaves part of the new data.
    c_.progress.UnitBeingWritten =
        BiosUpdateStep != 0 || ((state == S::WriteConfigLegacy || state == S::WriteConfig) && o.WriteConfigBox);
    switch (state) {
    case S::Logon:
    case S::SendParameters:
    case S::ChangeSpeed: showPhase(RunPhase::loggingOn); break;
    case S::ReadInfoBlocks:
    case S::ReadInfoType2:
    case S::ReadChecksumInfo:
    case S::CheckTarget:
    case S::ReadFlashInfo:
    case S::ReadFlashInfoType4: showPhase(RunPhase::identifying); break;
    case S::ReadConfigLegacy:
    case S::ReadConfig:
        if (o.ReadConfigBox) showPhase(RunPhase::readingConfig);
        break;
    case S::WriteConfigLegacy:
    case S::WriteConfig:
        if (o.WriteConfigBox) showPhase(RunPhase::writingConfig);
        break;
    case S::Finish: showPhase(RunPhase::finishing); break;
    default: break;  // the start-up wait and the firmware update report their own
    }
}

OperationState RunOperation::execute(OperationState state) {
    switch (state) {
    case OperationState::Init: return Init();
    case OperationState::Connect: return Connect();
    case OperationState::AwaitStartup: return AwaitStartup();
    case OperationState::Logon: return Logon();
    case OperationState::SendParameters: return SendParameters();
    case OperationState::ChangeSpeed: return ChangeSpeed();
    case OperationState::ReadInfoBlocks: return ReadInfoBlocks();
    case OperationState::ReadInfoType2: return ReadInfoType2();
    case OperationState::ReadChecksumInfo: return ReadChecksumInfo();
    case OperationState::CheckTarget: return CheckTarget();
    case OperationState::ReadFlashInfo: return ReadFlashInfo();
    case OperationState::ReadFlashInfoType4: return ReadFlashInfoType4();
    case OperationState::UpdateFirmware: return UpdateFirmware();
    case OperationState::SwitchToPass2: return SwitchToPass2();
    case OperationState::ReadConfigLegacy: return ReadConfigLegacy();
    case OperationState::WriteConfigLegacy: return WriteConfigLegacy();
    case OperationState::ReadConfig: return ReadConfig();
    case OperationState::WriteConfig: return WriteConfig();
    case OperationState::Finish: return Finish();
    case OperationState::Failed: return Failed();
    case OperationState::Stop: return Stop();
    }
    return Stop();
}

OperationState RunOperation::Init() {
    result_.end = RunEnd::stopped;  // until this unit finishes, fails or is cancelled
    result_.failureReason.clear();
    if (c_.options.ProductionMode) c_.options.WriteConfigBox = false;
    // Every unit starts from an empty read image, so no byte of the previous unit
    // can reach this unit's file (pieces left out by FF elimination stay 0xFF).
    if (c_.options.ReadConfigBox) std::ranges::fill(c_.files.config.readImage, 0xFF);
    c_.window.ShowConnectDialog();
    c_.link.EchoRxToTranscript = true;
    c_.link.startupEcho = StartupEchoFilter{};
    c_.link.ProtocolVersion = 0;
    c_.target.lastDataSector = kNoLastDataSector;
    BiosUpdateStep = 0;
    RunPass = 1;
    FirmwareUpdateWanted = true;
    return OperationState::Connect;
}

OperationState RunOperation::Finish() {
    OperationState next = c_.options.repeatBox ? OperationState::Init : OperationState::Stop;
    if (c_.options.ProductionMode && c_.production) {
        // A unit without its label or its log line is not a finished unit.
        if (!c_.production->PrintLabels() || !c_.production->WriteProductionLogLine()) {
            next = OperationState::Failed;
            result_.failureReason = c_.transcript.lastResultText();  // before the elapsed time's line
        }
    }
    c_.transcript.write(0, "Elapsed update time: " + std::to_string(c_.link.SecondsCounter) + " seconds.");
    if (next != OperationState::Failed) {
        ++result_.unitsFinished;
        result_.end = RunEnd::finished;
    }
    return next;
}

OperationState RunOperation::Failed() {
    c_.boxes.messageBox("Requested operation failed! See transcript for details.", kCaption);
    result_.end = RunEnd::failed;
    return OperationState::Stop;
}

OperationState RunOperation::Stop() {
    c_.window.SetStartStopCaption("Start");
    c_.RunFlag = false;
    c_.ComPort1.Close();
    c_.window.HideConnectDialog();
    return OperationState::Stop;
}

}  // namespace tarrock
