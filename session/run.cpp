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

bool RunOperation::running() const { return c_.link.RunFlag; }

RunResult RunOperation::run(OperationState initial) {
    OperationState state = initial;
    UnitSeen = false;
    result_ = RunResult{};
    while (running()) {
        if (onState) onState(*this, state);
        state = execute(state);
        c_.loop.dispatchPending();
    }
    return result_;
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
        if (c_.production->PrintLabels())
            c_.production->WriteProductionLogLine();
        else
            next = OperationState::Failed;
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
    c_.link.RunFlag = false;
    c_.ComPort1.Close();
    c_.window.HideConnectDialog();
    return OperationState::Stop;
}

}  // namespace tarrock
