#pragma once
// RunOperation: one run of the Start button, a numbered state machine that
// connects to a unit, logs on, identifies it, updates its firmware, reads and
// writes its configuration memory and finishes, repeating for the next unit when
// "Repeat operation" is ticked. Each state is one member function that returns the
// next state; the states live in files of one purpose (run.cpp, connection.cpp,
// identity.cpp, firmware_update.cpp, config_legacy.cpp, config_pass2.cpp).
//
// run() loops while the run's RunFlag is set: it executes one state, then lets the
// event loop dispatch what is pending. Waits inside a state go through the event
// loop (Link::Transact, the start-up wait), so timers, received bytes and the Stop
// button run during the run. Stop clears RunFlag; the state in progress finishes
// and the loop ends without a message box. Every failure writes its reason to the
// transcript at level 0 and goes to Failed, which shows one message box.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/display.h"
#include "link/commands.h"
#include "session/run_context.h"

namespace tarrock {

enum class OperationState : std::uint8_t {
    Init = 0,
    Connect = 1,
    AwaitStartup = 2,
    Logon = 3,
    SendParameters = 4,
    ChangeSpeed = 5,
    ReadInfoBlocks = 6,
    ReadChecksumInfo = 8,
    CheckTarget = 9,
    ReadFlashInfo = 10,
    ReadFlashInfoType4 = 11,
    UpdateFirmware = 12,
    SwitchToPass2 = 14,
    ReadConfigLegacy = 15,
    WriteConfigLegacy = 16,
    ReadConfig = 17,
    WriteConfig = 18,
    Finish = 19,
    ReadInfoType2 = 67,
    Failed = 98,
    Stop = 99,
};

// How a run ended.
enum class RunEnd {
    finished,   // the last unit passed Finish without "Repeat operation"
    failed,     // a failure and its message box
    cancelled,  // Cancel in the Connect dialog
    stopped,    // RunFlag cleared from outside (Stop button, window close)
};

struct RunResult {
    RunEnd end = RunEnd::stopped;
    unsigned unitsFinished = 0;  // units that passed Finish
    // For a failed run, the last level-0 line before it went to Failed: the reason.
    std::string failureReason;
};

// One area of a firmware update: target sectors first..last, written to the unit
// from target address `address` on, taken from `bufferOffset` of the image on.
struct FlashArea {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t address = 0;
    std::uint32_t bufferOffset = 0;
    bool force = false;  // byte and block verify whatever the options say
};

class RunOperation {
public:
    explicit RunOperation(const RunContext& context) : c_(context) {}
    RunOperation(const RunOperation&) = delete;
    RunOperation& operator=(const RunOperation&) = delete;

    // Runs the state machine from `initial` until RunFlag is cleared (Start passes
    // Init). The caller sets RunFlag and opens the port first.
    RunResult run(OperationState initial = OperationState::Init);

    // Called with every state just before it runs (traces, progress displays, tests).
    std::function<void(const RunOperation&, OperationState)> onState;

    // The run's locals, for observers.
    std::uint8_t runPass() const { return RunPass; }
    std::uint8_t biosUpdateStep() const { return BiosUpdateStep; }
    std::uint32_t sectorsToWrite() const { return sectorsToWrite_; }
    const FirmwareProgress& firmwareProgress() const { return firmwareProgress_; }
    // Why the unit in hand failed, once the run has gone to Failed (see RunResult).
    const std::string& failureReason() const { return result_.failureReason; }

private:
    OperationState execute(OperationState state);
    // What the result panel shows: the phase of `state` (the firmware update and the
    // start-up wait report their own), and whether the unit is being written.
    void showStatePhase(OperationState state);
    void showPhase(RunPhase phase, int percent = kNoPercent);

    // run.cpp
    OperationState Init();
    OperationState Finish();
    OperationState Failed();
    OperationState Stop();
    // connection.cpp
    OperationState Connect();
    OperationState AwaitStartup();
    OperationState acceptStartupFrame();
    OperationState Logon();
    OperationState SendParameters();
    OperationState ChangeSpeed();
    // identity.cpp
    OperationState ReadInfoBlocks();
    OperationState ReadInfoType2();
    OperationState ReadChecksumInfo();
    bool decodeFlashBiosBlock();
    void decodeApplicationBlock();
    OperationState CheckTarget();
    OperationState ReadFlashInfo();
    OperationState ReadFlashInfoType4();
    // firmware_update.cpp
    OperationState UpdateFirmware();
    std::optional<OperationState> decideUpdate();
    void writeIdentityLines();
    bool sectorsToWriteSupported();
    void eliminateTrailingFF();
    OperationState writeUpdateArea();
    FlashTarget flashTarget() const;
    bool writeArea(const FlashArea& area, std::vector<std::uint32_t>& sent);
    // flash_read_back.cpp
    enum class SectorCheck { same, differs, unavailable, failed };
    bool readBackWanted();
    bool readBackArea(const FlashArea& area, std::vector<std::uint32_t> sent);
    SectorCheck checkSector(const FlashArea& area, std::uint32_t sector);
    FlashReadResult readSectorBack(std::uint32_t sector, std::vector<std::uint8_t>& data);
    bool rewriteEraseBlock(const FlashArea& area, std::uint32_t sector, std::vector<std::uint32_t>& sent);
    OperationState SwitchToPass2();
    // config_legacy.cpp
    OperationState ReadConfigLegacy();
    OperationState WriteConfigLegacy();
    // config_pass2.cpp
    OperationState ReadConfig();
    OperationState WriteConfig();
    OperationState updateVxUnit();
    // config_output.cpp
    bool storeConfigRead(std::uint32_t size);
    bool selectSf2Blocks(std::uint8_t what, std::uint8_t& found);

    bool running() const;
    bool firstContact() const { return RunPass == 1 && BiosUpdateStep == 0; }

    RunContext c_;

    // The run's locals.
    std::uint8_t RunPass = 1;         // 1: flash loader, 2: application
    std::uint8_t BiosUpdateStep = 0;  // 0 none, 1 shadow next, 2 main next, 3 application next, 4 check next
    bool FirmwareUpdateWanted = true;
    bool UnitSeen = false;
    bool restartFrameKept_ = false;  // the receiver holds the frame of a reset whose reply was lost
    std::uint32_t sectorsToWrite_ = 0;  // from the target's max flash sectors or the hardware table
    FirmwareProgress firmwareProgress_;
    // The read-back of the update in progress: line errors seen during its writes,
    // whether the unit has answered a flash read, and whether it refuses them.
    std::uint32_t updateLineErrors_ = 0;
    bool flashReadAnswered_ = false;
    bool readBackUnavailable_ = false;
    TargetInfoBlocks infoBlocks;       // the raw blocks of the last identity read
    RunResult result_;
};

}  // namespace tarrock
