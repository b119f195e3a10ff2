// Connecting to the unit: line reset, the start-up frame, logon, link parameters
// and the speed change (states 1-5).

#include <string>

#include "base/event_loop.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/scrambler.h"
#include "serial/serial_port.h"
#include "session/percent.h"
#include "session/run_operation.h"

namespace tarrock {

namespace {

constexpr std::uint32_t kStartupTimeout = 55;  // ticks, about 3 s
constexpr std::size_t kLogonPasswordLength = 12;

}  // namespace

OperationState RunOperation::Connect() {
    try {
        c_.ComPort1.SetBaudRate(TBaudRate::br9600);
    } catch (const ESerialPort& e) {
        c_.transcript.write(0, e.what());
        return OperationState::Failed;
    }
    c_.link.QuickEncryption = false;
    c_.link.Type4Mode = false;
    // A reset whose reply was lost may have left the unit's first frame waiting.
    restartFrameKept_ = c_.commands.takeStartupFrame();
    if (!restartFrameKept_) c_.link.receiver.RxFrameReady = false;
    c_.link.ResetCountdown = kStartupTimeout;
    return OperationState::AwaitStartup;
}

OperationState RunOperation::AwaitStartup() {
    if (firstContact())
        showPhase(result_.unitsFinished > 0 ? RunPhase::waitingForNextUnit : RunPhase::waitingForUnit);
    else
        showPhase(RunPhase::restarting, percentDone(kStartupTimeout - c_.link.ResetCountdown, kStartupTimeout));
    FrameReceiver& rx = c_.link.receiver;
    if (rx.RxFrameReady) {
        OperationState next = OperationState::AwaitStartup;
        if (rx.RxLength >= kFrameHeaderSize) next = acceptStartupFrame();
        rx.RxFrameReady = false;  // lets the next frame in, also after one that was ignored
        return next;
    }
    // Sleeps until a byte, a tick or the operator's input arrives.
    c_.loop.waitAndDispatch();
    if (!running()) return OperationState::AwaitStartup;  // stopped while waiting: the loop ends
    if (firstContact()) {
        if (c_.window.ConnectDialogVisible()) return OperationState::AwaitStartup;
        c_.transcript.write(0, "Operation cancelled by user");
        result_.end = RunEnd::cancelled;
        return OperationState::Stop;
    }
    if (c_.link.ResetCountdown != 0) return OperationState::AwaitStartup;
    c_.transcript.write(0, "Reset failed, target is not responding!");
    return OperationState::Failed;
}

// A complete frame of at least a header: the unit's announcement, or something to ignore.
OperationState RunOperation::acceptStartupFrame() {
    Link& link = c_.link;
    std::uint8_t* frame = link.receiver.RxFrame.data();
    if (frame[header::cipher] & 0x80)
        ScrambleMessage(c_.transcript, frame, frame[header::cipher] & 7,
                        static_cast<std::uint32_t>(link.receiver.RxLength - kFrameHeaderSize));
    const std::uint8_t expected = RunPass == 1 ? reply::ResetStatus : reply::ApplicationStart;
    // A refusal from the freshly restarted loader stands for the announcement it
    // sent while the host still waited for the reset's reply.
    const bool restartedLoader = restartFrameKept_ && RunPass == 1 && frame[header::type] == reply::NotLoggedOn;
    restartFrameKept_ = false;
    if (frame[header::type] != expected && !restartedLoader) return OperationState::AwaitStartup;

    link.EchoRxToTranscript = false;
    c_.transcript.write(3, RunPass == 1 ? "Reset status indicated by target" : "Aplication start indicated by target");
    c_.window.HideConnectDialog();
    if (firstContact()) {
        c_.transcript.write(0, "");
        link.SecondsCounter = 0;
        if (c_.options.repeatBox) {
            if (UnitSeen)
                c_.window.ResetDisplay();
            else
                UnitSeen = true;
        }
    }

    link.ProtocolVersion = frame[header::protocol] & 0x1F;
    const std::uint8_t version = link.ProtocolVersion;
    if (version < 1 || version > 4) {
        c_.transcript.write(0, "Target contains unsupported protocol version: " + std::to_string(version));
        return OperationState::Failed;
    }
    c_.transcript.write(1, "Detected target protocol version: " + std::to_string(version));
    link.Csum16 = false;
    if (version >= 2) {
        c_.transcript.write(2, "Using quick encryption mode");
        link.QuickEncryption = true;
    }
    if (version >= 3) {
        link.Csum16 = true;
        c_.transcript.write(2, "Using CSUM16 for redundancy check.");
    }
    if (version == 4) {
        link.Type4Mode = true;
        c_.transcript.write(2, "Using Type 4 mode.");
    }
    return OperationState::Logon;
}

OperationState RunOperation::Logon() {
    std::string& password = c_.options.LogonPassword;
    if (password.size() > kLogonPasswordLength) password.resize(kLogonPasswordLength);
    if (RunPass == 1) return c_.commands.Logon() ? OperationState::SendParameters : OperationState::Failed;
    return c_.commands.AuthLogon() ? OperationState::ChangeSpeed : OperationState::Failed;
}

OperationState RunOperation::SendParameters() {
    if (!c_.commands.SetParameters()) return OperationState::Failed;
    return c_.link.ProtocolVersion == 1 ? OperationState::ReadInfoBlocks : OperationState::ReadInfoType2;
}

OperationState RunOperation::ChangeSpeed() {
    // With "Use low speed only" ticked no command is sent and the line stays at 9600 Bd.
    return c_.commands.ChangeCarrierSpeed() ? OperationState::ReadConfig : OperationState::Failed;
}

}  // namespace tarrock
