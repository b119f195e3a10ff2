// Start and Stop, connecting, the protocol versions, logon and identity.

#include <gtest/gtest.h>

#include "link/protocol.h"
#include "tests/session/checks.h"
#include "tests/session/run_bench.h"

using namespace tarrock;
using namespace tarrock::test;
using namespace std::chrono_literals;
using S = OperationState;

TEST(Connection, EachProtocolVersionTakesItsStatesCommandsAndLinkModes) {
    struct Case {
        std::uint8_t protocol;
        std::vector<S> identity;  // the states between SendParameters and UpdateFirmware
        std::uint8_t infoCommand;
        std::uint8_t flashInfoCommand;
        // Link modes the bench's link must report after the run: quick encryption for all four
        // versions, 16-bit checksums from version 3 on, and type 4 mode only for version 4.
        bool quick, csum16, type4;
    };
    const Case cases[] = {
        {1, {S::ReadInfoBlocks, S::ReadChecksumInfo, S::CheckTarget, S::ReadFlashInfo}, command::FlashRead,
         command::FlashInfo, true, false, false},
        {2, {S::ReadInfoType2, S::ReadChecksumInfo, S::CheckTarget, S::ReadFlashInfo}, command::InfoRequestType2,
         command::FlashInfo, true, false, false},
        {3, {S::ReadInfoType2, S::ReadChecksumInfo, S::CheckTarget, S::ReadFlashInfo}, command::InfoRequestType2,
         command::FlashInfo, true, true, false},
        {4, {S::ReadInfoType2, S::ReadChecksumInfo, S::CheckTarget, S::ReadFlashInfoType4},
         command::InfoRequestType2, command::FlashInfoType4, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("protocol " + std::to_string(c.protocol));
        RunBench bench(unitOptions(c.protocol));
        const auto result = bench.start();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->end, RunEnd::finished);

        // Every version shares these opening states and, after its identity states, the same
        // closing ones.
        std::vector<S> expected = {S::Init, S::Connect, S::AwaitStartup, S::Logon, S::SendParameters};
        expected.insert(expected.end(), c.identity.begin(), c.identity.end());
        expected.insert(expected.end(), {S::UpdateFirmware, S::SwitchToPass2, S::ReadConfigLegacy,
                                         S::WriteConfigLegacy, S::Finish, S::Stop});
        EXPECT_EQ(bench.stateSequence(), expected);
        EXPECT_GT(countOf(bench.received, c.infoCommand), 0u);
        EXPECT_GT(countOf(bench.received, c.flashInfoCommand), 0u);
        EXPECT_EQ(bench.link.QuickEncryption, c.quick);
        EXPECT_EQ(bench.link.Csum16, c.csum16);
        EXPECT_EQ(bench.link.Type4Mode, c.type4);
        EXPECT_TRUE(bench.wrote("Detected target protocol version: " + std::to_string(c.protocol)));
        EXPECT_EQ(bench.fromTarget.ProtVer, std::to_string(c.protocol));
        // unitOptions with only a protocol gives hardware type 1025 and version 1.0.0.
        EXPECT_EQ(bench.fromTarget.HWType, "1025");
        EXPECT_EQ(bench.fromTarget.FBVer, "1.0.0");
        EXPECT_TRUE(bench.boxes.shown.empty());
        EXPECT_EQ(bench.window.caption, "Start");
        EXPECT_FALSE(bench.port.Connected());
        EXPECT_FALSE(bench.window.connectVisible);
        EXPECT_TRUE(bench.window.controlsIdle);
        // The elapsed-time line must be the last memo line of the run.
        EXPECT_EQ(bench.memo.lines.back().substr(0, 21), "Elapsed update time: ");
    }
}

TEST(Connection, AProtocolOneLoaderWithoutQuickEncryptionKeepsRegularEncryption) {
    sim::UnitOptions unit = unitOptions(1);
    // A protocol 1 loader that doesn't offer quick encryption keeps the regular mode, and says so
    // in the memo.
    unit.quickEncryption = false;
    RunBench bench(unit);
    ASSERT_EQ(bench.start()->end, RunEnd::finished);
    EXPECT_FALSE(bench.link.QuickEncryption);
    EXPECT_TRUE(bench.wrote("Using regular encryption mode"));
}

TEST(Connection, UnsupportedProtocolVersionsFailTheRun) {
    // Versions 0 and 5 lie outside 1 to 4. The run fails without sending a command and shows only
    // the failure box.
    for (std::uint8_t protocol : {0, 5}) {
        RunBench bench(unitOptions(protocol));
        EXPECT_EQ(bench.start()->end, RunEnd::failed);
        EXPECT_TRUE(bench.wrote("Target contains unsupported protocol version: " + std::to_string(protocol)));
        EXPECT_EQ(bench.boxTexts(), std::vector<std::string>{kFailedBox});
        EXPECT_TRUE(bench.received.empty()) << "no command is sent";
    }
}

TEST(Connection, ALegacyHardwareTypeOutsideTheTableFailsWithItsBox) {
    // Protocol 3 with hardware type 999: a box naming the unsupported type comes first, then the
    // generic failure box.
    RunBench bench(unitOptions(3, 999));
    EXPECT_EQ(bench.start()->end, RunEnd::failed);
    EXPECT_TRUE(bench.wrote("Target contains unsupported hardware type code:999"));
    EXPECT_TRUE(bench.wrote("Contact your Hedvik representative for an updated version of the Kelm Tarrock software."));
    ASSERT_EQ(bench.boxes.shown.size(), 2u);
    EXPECT_EQ(bench.boxes.shown[0].first,
              "Operation failed!\nTarget contains an unsupported hardware type code.\nContact your Hedvik representative "
              "for an updated version\nof the Kelm Tarrock software.");
    EXPECT_EQ(bench.boxes.shown[1].first, kFailedBox);
}

TEST(Connection, ALegacyBlockWithoutHardwareMarkerUsesTheDefaultType) {
    for (std::uint8_t protocol : {1, 2}) {
        sim::UnitOptions unit = unitOptions(protocol);
        Bytes flash = blankImage();
        OldStyle old;
        old.hardwareMarker = false;
        putOldStyleInfo(flash, old);
        unit.flash = flash;
        RunBench bench(unit);
        EXPECT_EQ(bench.start()->end, RunEnd::finished);
        EXPECT_TRUE(bench.wrote("Using default HW type"));
        // With no hardware marker, the type defaults to 1 under protocol 1 and 2 under protocol 2,
        // and the stored checksum reads "Not stored".
        EXPECT_EQ(bench.target.hardwareType, protocol == 1 ? 1u : 2u);
        EXPECT_EQ(bench.fromTarget.StoredCsum, "Not stored");
    }
}

TEST(Connection, AWrongPasswordFailsTheLogon) {
    RunBench bench(unitOptions(4));
    bench.options.LogonPassword = "wrong";
    EXPECT_EQ(bench.start()->end, RunEnd::failed);
    EXPECT_TRUE(bench.wrote("Logon to target failed! Incorrect password!"));
    EXPECT_EQ(bench.boxTexts(), std::vector<std::string>{kFailedBox});
}

TEST(Connection, ALongPasswordIsCutToTwelveCharacters) {
    sim::UnitOptions unit = unitOptions(4);
    unit.password = "abcdefghijkl";
    RunBench bench(unit);
    bench.options.LogonPassword = "abcdefghijklmnop";
    EXPECT_EQ(bench.start()->end, RunEnd::finished);
    // Only the first twelve characters are used for the logon, and the options keep them in the
    // shortened form.
    EXPECT_EQ(bench.options.LogonPassword, "abcdefghijkl");
}

TEST(Connection, LowSpeedOnlyKeepsTheLineAt9600) {
    RunBench bench(unitOptions(4));
    bench.options.LowSpeedOnly = true;
    EXPECT_EQ(bench.start()->end, RunEnd::finished);
    // No speed change is logged, and the unit stays at 9600 baud.
    EXPECT_FALSE(bench.wrote("Changing speed to 115200Bd"));
    EXPECT_EQ(bench.unit.baudRate(), 9600u);
}

TEST(Connection, TheIdentityReachesTheFromTargetColumn) {
    sim::UnitOptions unit = unitOptions(4);
    ImageSpec spec;
    // 0x030A0C splits into the bytes 3, 10 and 12, shown as "3.10.12".
    spec.biosVersion = 0x030A0C;
    unit.flash = unitFlash(spec);
    RunBench bench(unit);
    EXPECT_EQ(bench.start()->end, RunEnd::finished);
    EXPECT_EQ(bench.fromTarget.FBVer, "3.10.12");
    EXPECT_EQ(bench.fromTarget.FBType, "291");
    EXPECT_EQ(bench.fromTarget.CalcCsum, bench.fromTarget.StoredCsum);
    EXPECT_EQ(bench.fromTarget.CalcCsum.substr(0, 2), "0x");
    EXPECT_EQ(bench.target.maxFlashSectors, 512u);
    EXPECT_EQ(bench.target.flashSectorsPerBlock, 4u);
    // The last data sector is the 256-byte sector holding byte dataEnd - 1.
    EXPECT_EQ(bench.target.lastDataSector, (spec.dataEnd - 1) / 256);
}

// ---- Start and Stop ----

TEST(StartStop, ProductionModeRunsAreRefused) {
    RunBench bench(unitOptions(4));
    bench.options.ProductionMode = true;
    EXPECT_FALSE(bench.start());
    // Production mode is refused before the port opens or the display resets, leaving a single
    // memo line.
    EXPECT_EQ(bench.memo.lines, std::vector<std::string>{"Error: Production mode runs are not available in this version."});
    EXPECT_FALSE(bench.port.Connected());
    EXPECT_EQ(bench.window.displayResets, 0);
}

TEST(StartStop, NothingHappensWithoutAPasswordOrAPort) {
    {
        RunBench bench(unitOptions(4));
        bench.window.passwordGiven = false;
        EXPECT_FALSE(bench.start());
        EXPECT_EQ(bench.window.caption, "Start");
        EXPECT_FALSE(bench.port.Connected());
    }
    {
        // When the port cannot open, one box shows the open error (code 1, system error 2), and no
        // state is entered.
        RunBench bench(unitOptions(4), BenchOptions{.portOpenFails = true});
        EXPECT_FALSE(bench.start());
        EXPECT_EQ(bench.window.caption, "Start");
        ASSERT_EQ(bench.boxes.shown.size(), 1u);
        // The component's message, with the system's text for its error number.
        EXPECT_EQ(bench.boxes.shown[0].first, ESerialPort(1, 2).what());
        EXPECT_TRUE(bench.states.empty());
    }
}

// A missing firmware file ends the start before the port opens.
TEST(StartStop, AFailedFileLoadStartsNoRun) {
    RunBench bench(unitOptions(4));
    bench.options.WriteFirmwareBox = true;
    bench.options.FirmwareFile = bench.dir.file("missing.hex");
    EXPECT_FALSE(bench.start());
    EXPECT_FALSE(bench.port.Connected());
    EXPECT_TRUE(bench.states.empty());
}

TEST(StartStop, CancelInTheConnectDialogEndsTheRunWithoutABox) {
    // The unit isn't powered when the port opens, so the run waits in the connect dialog until the
    // five-second callback cancels it.
    RunBench bench(unitOptions(4), BenchOptions{.powerWithPort = false});
    bench.loop.after(5s, [&] { bench.window.HideConnectDialog(); });
    const auto result = bench.start();
    EXPECT_EQ(result->end, RunEnd::cancelled);
    EXPECT_EQ(bench.memo.lines, std::vector<std::string>{"Operation cancelled by user"});
    EXPECT_TRUE(bench.boxes.shown.empty());
    EXPECT_FALSE(bench.port.Connected());
    EXPECT_EQ(bench.window.caption, "Start");
}

TEST(StartStop, StopEndsTheRunAndAnotherStartWaitsUntilItHasUnwound) {
    RunBench bench(unitOptions(4), BenchOptions{.powerWithPort = false});
    int nestedStarts = 0;
    bench.loop.after(2s, [&] {
        bench.control.SSButtonClick();  // Stop
        EXPECT_EQ(bench.window.caption, "Start");
        EXPECT_FALSE(bench.window.startStopEnabled);
        bench.control.SSButtonClick();  // pressed again at once: ignored
        // A second Start while the first run unwinds would show the connect dialog again. Here the
        // count stays at one, so it shows no nested start.
        nestedStarts = bench.window.connectShown - 1;
    });
    const auto result = bench.start();
    EXPECT_EQ(result->end, RunEnd::stopped);
    EXPECT_EQ(nestedStarts, 0);
    EXPECT_EQ(bench.window.connectShown, 1);
    EXPECT_TRUE(bench.window.startStopEnabled);
    EXPECT_EQ(std::ranges::count(bench.memo.lines, "Operation cancelled by user"), 1);
    EXPECT_TRUE(bench.boxes.shown.empty());
    EXPECT_FALSE(bench.control.runActive());
}

TEST(StartStop, ClosingTheWindowDuringARunWaitsForTheRunToUnwind) {
    RunBench bench(unitOptions(4), BenchOptions{.powerWithPort = false});
    bool closeNow = true;
    bench.loop.after(2s, [&] {
        // RequestClose during a run returns false and records one pending close, which is carried
        // out only after the run has unwound.
        closeNow = bench.control.RequestClose();
        EXPECT_EQ(bench.window.pendingCloses, 0);
    });
    bench.start();
    EXPECT_FALSE(closeNow);
    EXPECT_EQ(bench.window.pendingCloses, 1);
    EXPECT_FALSE(bench.port.Connected());
    EXPECT_EQ(bench.window.caption, "Start");
    EXPECT_TRUE(bench.control.RequestClose()) << "no run: close at once";
}

TEST(Identity, AUnitOfAnotherHardwareTypeStillShowsItsChecksums) {
    sim::UnitOptions unit = unitOptions(4);
    unit.flash = unitFlash(ImageSpec{});
    RunBench bench(unit);
    ImageSpec other;
    other.hardwareType = 1026;
    // The unit is type 1025 and the file supports 1026. The run fails on the type check, but both
    // checksum fields are still filled in hex.
    bench.useFirmware(type4Image(other));
    EXPECT_EQ(bench.start()->end, RunEnd::failed);
    EXPECT_TRUE(bench.wrote("Incorrect target hardware type: 1025 File supports hardware type: 1026"));
    EXPECT_TRUE(bench.fromTarget.CalcCsum.starts_with("0x")) << bench.fromTarget.CalcCsum;
    EXPECT_TRUE(bench.fromTarget.StoredCsum.starts_with("0x")) << bench.fromTarget.StoredCsum;
}
