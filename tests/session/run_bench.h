#pragma once
// Everything a run needs, wired as the main window wires it, with a simulated unit
// on the other end of an in-process serial line and a FakeClock: a run of many
// seconds costs no real time. Tests set `options` and the unit's options, then
// press Start.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/display.h"
#include "base/event_loop.h"
#include "base/session_options.h"
#include "files/session_files.h"
#include "link/commands.h"
#include "link/link.h"
#include "serial/serial_port.h"
#include "session/run_control.h"
#include "session/serial_numbers.h"
#include "session/target_info.h"
#include "sim/simulated_unit.h"
#include "tests/files/fixtures.h"
#include "tests/files/transcript_lines.h"

namespace tarrock::test {

inline constexpr const char* kPassword = "secret";
inline constexpr const char* kFailedBox = "Requested operation failed! See transcript for details.";

class FakeWindow : public RunWindow {
public:
    bool connectVisible = false;
    int connectShown = 0;
    std::string caption = "Start";
    bool startStopEnabled = true;
    bool controlsIdle = true;
    int displayResets = 0;
    bool passwordGiven = true;  // what the logon password dialog ends with
    int pendingCloses = 0;

    void ShowConnectDialog() override {
        connectVisible = true;
        ++connectShown;
    }
    void HideConnectDialog() override { connectVisible = false; }
    bool ConnectDialogVisible() const override { return connectVisible; }
    void ResetDisplay() override { ++displayResets; }
    void SetControlsIdle(bool idle) override { controlsIdle = idle; }
    void SetStartStopCaption(const std::string& text) override { caption = text; }
    void SetStartStopEnabled(bool enabled) override { startStopEnabled = enabled; }
    bool EnsureLogonPassword() override { return passwordGiven; }
    void FinishPendingClose() override { ++pendingCloses; }
    int serialNumberSaves = 0;  // stores of the serial-number counters
};

// A unit of protocol `protocol` that takes kPassword.
sim::UnitOptions unitOptions(std::uint8_t protocol = 4, std::uint16_t hardwareType = 1025);

struct BenchOptions {
    std::uint8_t debugLevel = 2;
    bool portOpenFails = false;  // the port's device cannot be opened
    bool powerWithPort = true;   // the unit is powered while the port is open
    bool vxLayer = false;        // the runs have a VX layer: RunBench::vx
};

// The VX layer as the runs see it: hands each update to `target`, which the test
// sets before Start (null fails the update).
class VxForward final : public VxUnitUpdate {
public:
    VxUnitUpdate* target = nullptr;
    bool UpdateVxUnit(std::uint8_t flags, const Sf2File& file, std::uint32_t hardwareType,
                      std::uint32_t softwareType, std::uint32_t softwareVersion) override {
        return target && target->UpdateVxUnit(flags, file, hardwareType, softwareType, softwareVersion);
    }
};

class RunBench {
public:
    explicit RunBench(const sim::UnitOptions& unit, BenchOptions bench = {});
    ~RunBench();

    // Presses Start and returns how the run ended (nothing: it did not start).
    std::optional<RunResult> start();
    // The states the runs went through, in order, and the same without repeats.
    std::vector<OperationState> states;
    std::vector<OperationState> stateSequence() const;
    // The firmware progress counters as the last state began.
    FirmwareProgress firmwareProgress;
    // The command codes the unit received, in order.
    std::vector<std::uint8_t> received;

    // Writes `image` as an Intel HEX file and ticks "Update firmware" with it.
    void useFirmware(const Bytes& image);
    // Plays the operator on a noisy line: powers the unit again every 5 s while its
    // first announcement has not arrived (the run waits for it without a time limit,
    // as it waits for the operator). Cancel the returned timer after the run.
    EventLoop::Id repowerWhileUnannounced();
    bool wrote(const std::string& line) const { return memo.contains(line); }
    // The lines from the first one that equals `first` on.
    std::vector<std::string> linesFrom(const std::string& first) const;
    std::vector<std::string> boxTexts() const;

    FakeClock clock;
    EventLoop loop{clock};
    TempDir dir;
    TranscriptLines memo;
    SessionOptions options;
    sim::SimulatedUnit unit;
    TSerialPort port;
    bool RunFlag = false;
    Link link;
    RecordingBoxes boxes;
    ProgressBars progress;
    TargetCommands commands;
    std::unique_ptr<SessionFiles> files = std::make_unique<SessionFiles>();
    TargetInfo target;
    IdentityColumn fromTarget;
    IdentityColumn fromFile;
    std::string cfgWrFileBox;
    FakeWindow window;
    SerialNumberCounters numbers{options, [this] { ++window.serialNumberSaves; }};
    VxForward vx;
    RunControl control;
};

// ---- Firmware images ----

struct ImageSpec {
    std::uint32_t biosVersion = 0x020000;  // 2.0.0
    std::uint16_t biosType = 0x0123;
    std::uint16_t hardwareType = 1025;
    std::uint16_t maxFlashSectors = 512;
    std::uint8_t sectorsPerBlock = 4;
    std::uint32_t dataEnd = 0x9000;  // the application pattern ends here
    std::uint8_t salt = 0;
};

// A Type-4 image: Flash BIOS block, a pattern in the loader and the application,
// application block. handleFwBuffer adds the checksum as it loads the file.
Bytes type4Image(const ImageSpec& spec = {});

// The unit's flash before a run: a Type-4 image of the same hardware with its
// stored checksum, so that the unit reports a consistent identity.
Bytes unitFlash(const ImageSpec& spec);

}  // namespace tarrock::test
