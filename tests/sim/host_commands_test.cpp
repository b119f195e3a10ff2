// The host's own link and command set against the simulated unit: the unit must
// answer exactly what the host's commands expect, down to a complete firmware
// update with boot swaps, resets and reconnections.

#include <gtest/gtest.h>

#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/firmware_image.h"
#include "link/commands.h"
#include "link/link.h"
#include "sim/default_flash.h"
#include "sim/sim_serial_backend.h"
#include "sim/simulated_unit.h"

using namespace tarrock;
using namespace tarrock::sim;
using namespace std::chrono_literals;

namespace {

struct NoBoxes : MessageBoxes {
    void messageBox(const std::string& text, const std::string&) override { ADD_FAILURE() << text; }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
};

// The level-0 lines, without their time stamp.
struct FailureLines : TranscriptView {
    std::vector<std::string> lines;
    void addTranscriptLine(const std::string& line) override { lines.push_back(line.substr(line.find(": ") + 2)); }
    void appendTranscriptText(std::string_view) override {}
};

UnitOptions type4Unit() {
    UnitOptions options;
    options.protocolVersion = 4;
    options.hardwareType = 258;
    options.password = "pw";
    options.dataFlashSize = 0x40000;
    return options;
}

// A new firmware for the same unit: another loader version and an application
// with some code, checksummed as a HEX file would be after loading.
std::vector<std::uint8_t> newFirmware() {
    UnitOptions identity = type4Unit();
    identity.biosVersion = 0x020001;
    identity.applicationVersion = 0x020000;
    std::vector<std::uint8_t> code = makeDefaultFlash(identity);
    for (std::uint32_t at = 0x1100; at < 0x9000; ++at) code[at] = static_cast<std::uint8_t>(at * 13 + 1);
    code[0x200] = 0x5A;  // something of the loader's own
    info::addChecksum(code, 512 * 256);
    return code;
}

class HostCommands : public ::testing::Test {
protected:
    HostCommands() {
        transcript.setView(&failures);
        options.LogonPassword = "pw";
        options.FirmwareByteVerify = true;
        options.FirmwareBlockVerify = true;
        port.Open();
        RunFlag = true;
    }

    // Connect and AwaitStartup as the session runs them, for an announcement of `type`.
    void awaitStartup(std::uint8_t type) {
        port.SetBaudRate(TBaudRate::br9600);
        link.receiver.RxFrameReady = false;
        const TimePoint deadline = loop.now() + 3s;
        while (loop.now() < deadline) {
            loop.waitAndDispatch(deadline);
            if (!link.receiver.RxFrameReady) continue;
            if (link.receiver.RxFrame[header::type] == type) break;
            link.receiver.RxFrameReady = false;  // the other announcement is ignored
        }
        ASSERT_TRUE(link.receiver.RxFrameReady);
        link.ProtocolVersion = link.receiver.RxFrame[header::protocol] & 0x1F;
        link.QuickEncryption = true;
        link.Csum16 = link.ProtocolVersion >= 3;
        link.Type4Mode = link.ProtocolVersion >= 4;
        link.receiver.RxFrameReady = false;
    }

    // Pass 1: the loader, logged on at 115200 Bd.
    void connect() {
        awaitStartup(reply::ResetStatus);
        ASSERT_TRUE(commands.Logon());
        ASSERT_TRUE(commands.SetParameters());
    }

    FakeClock clock;
    EventLoop loop{clock};
    std::uint8_t debugLevel = 0;
    Transcript transcript{clock, debugLevel};
    FailureLines failures;
    SessionOptions options;
    SimulatedUnit unit{loop, type4Unit()};
    TSerialPort port{loop, std::make_unique<SimSerialBackend>(loop, unit)};
    bool RunFlag = false;
    Link link{loop, port, transcript, options, RunFlag};
    NoBoxes boxes;
    ProgressBars progress;
    TargetCommands commands{link, boxes, progress};
};

}  // namespace

TEST_F(HostCommands, IdentityReadsDecodeTheUnitsInformation) {
    unit.powerOn();
    connect();
    TargetInfoBlocks blocks;
    ASSERT_TRUE(commands.InfoRequestType2(blocks));
    EXPECT_EQ(blocks.flashBios[12], 4);  // protocol version in the Type 4 block
    EXPECT_EQ(blocks.flashBios[10] | blocks.flashBios[11] << 8, 258);
    ChecksumInfo checksum;
    ASSERT_TRUE(commands.ChecksumRequest(checksum));
    EXPECT_EQ(checksum.checksum, info::storedChecksum(unit.flash().bytes()));
    EXPECT_EQ(checksum.lastDataSector, 16u);  // the application information block
    std::uint8_t bootFlag = 1;
    ASSERT_TRUE(commands.FlashInfoType4(bootFlag));
    EXPECT_EQ(bootFlag, 0);
    EXPECT_TRUE(failures.lines.empty());
}

TEST_F(HostCommands, FirmwareUpdateThroughBootSwapsLeavesTheImageAndItsChecksum) {
    const std::vector<std::uint8_t> image = newFirmware();
    const FlashTarget target{1, 258, 4};
    FirmwareProgress counters{0, 512 + 16};
    unit.powerOn();

    // Shadow area, then main area: the loader goes to sectors 16-31 and is swapped in.
    for (int area = 0; area < 2; ++area) {
        connect();
        ASSERT_TRUE(commands.writeBlock(image, target, 16, 31, 4096, 0, true, counters)) << "area " << area;
        ASSERT_TRUE(commands.BootSwap());
    }
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 4096, unit.flash().bytes().begin()));
    EXPECT_FALSE(unit.flash().bootFlag());  // set by the first swap, cleared by the second

    // Application area from sector 16 on, then a restart and the final check.
    connect();
    ASSERT_TRUE(commands.writeBlock(image, target, 16, 511, 4096, 4096, false, counters));
    ASSERT_TRUE(commands.ResetTarget());
    connect();
    ChecksumInfo checksum;
    ASSERT_TRUE(commands.ChecksumRequest(checksum));
    EXPECT_EQ(checksum.checksum, csum16(image, 512 * 256));
    EXPECT_EQ(checksum.checksum, info::storedChecksum(image));
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 512 * 256, unit.flash().bytes().begin()));
    EXPECT_TRUE(failures.lines.empty()) << failures.lines.front();
}

TEST_F(HostCommands, ConfigMemoryCommandsOfTheApplication) {
    unit.powerOn();
    awaitStartup(reply::ApplicationStart);
    ASSERT_TRUE(commands.AuthLogon());
    ASSERT_TRUE(commands.ChangeCarrierSpeed());

    std::array<std::uint8_t, 5> geometry{};
    ASSERT_TRUE(commands.InfoRequest(11, geometry));
    EXPECT_EQ(geometry, (std::array<std::uint8_t, 5>{65, 0, 4, 0, 0}));

    // Write a Data Flash sector the way the pass-2 write does, and read it back.
    const std::vector<std::uint8_t> data(128, 0x3C);
    const std::uint8_t mode = configMode::Write | configMode::ByteVerify;
    ASSERT_TRUE(commands.ConfigWriteArea(2, 0, data, mode,
                                         configControl::Unprotect | configControl::Erase | configControl::FirstErase));
    ASSERT_TRUE(commands.ConfigWriteArea(2, 128, data, mode, configControl::Protect));
    std::vector<std::uint8_t> back(200);
    ASSERT_TRUE(commands.ConfigReadArea(2, 100, back));
    EXPECT_TRUE(std::all_of(back.begin(), back.begin() + 156, [](std::uint8_t b) { return b == 0x3C; }));
    std::uint32_t limit = 0;
    ASSERT_TRUE(commands.calcFFLimitTarget(2, 0, 65536, limit));
    EXPECT_EQ(limit, 255u);
    EXPECT_TRUE(failures.lines.empty()) << failures.lines.front();

    // A write that does not take is reported with the unit's first difference.
    ASSERT_TRUE(commands.ConfigWriteArea(2, 0, {}, 0, configControl::Unprotect));
    EXPECT_FALSE(commands.ConfigWriteArea(2, 1, std::vector<std::uint8_t>{0xC3}, mode, 0));
    const std::vector<std::string> expected = {
        "Target reports error code: 64",
        "Verify operation failed!",
        "First err at adress: 0x00000001 data read: 0x00 data written: 0xC3",
    };
    EXPECT_EQ(failures.lines, expected);
}
