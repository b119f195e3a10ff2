// The firmware update: the decision, the areas, FF elimination and the final check.

#include <gtest/gtest.h>

#include <algorithm>

#include "link/protocol.h"
#include "tests/session/checks.h"
#include "tests/session/run_bench.h"

using namespace tarrock;
using namespace tarrock::test;
using namespace std::chrono_literals;
using S = OperationState;

// A debug level of 0 means only level-0 transcript lines are seen. The cases expect mode 0 to
// update whatever the versions, mode 1 to skip when the target is newer or equal with equal
// checksums, and mode 2 to skip when the target is older. A type that differs from the unit's
// 0x0123 fails unless AllowTypeChange is set, and then the version check is not applied.
TEST(FirmwareUpdate, TheDecisionFollowsTheModeTheVersionsTheChecksumsAndTheTypes) {
    enum class Outcome { update, skip, fail };
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::uint32_t targetVersion, fileVersion;
        bool sameContent;  // equal checksums
        // 0x0123 equals the type unitOptions gives the unit, so only the type cases put a
        // different or empty type in the file.
        std::uint16_t fileType = 0x0123;
        bool allowTypeChange = false;
        Outcome outcome;
        // Empty means the case checks no particular transcript line, only the outcome.
        std::vector<std::string> lines;  // level-0 lines of the decision
    };
    const Case cases[] = {
        {"always", 0, 0x010000, 0x020000, false, 0x0123, false, Outcome::update, {}},
        {"always, file version 0", 0, 0x010000, 0, false, 0x0123, false, Outcome::update, {}},
        {"always, equal and same", 0, 0x020000, 0x020000, true, 0x0123, false, Outcome::update, {}},
        {"upgrade, older target", 1, 0x010000, 0x020000, false, 0x0123, false, Outcome::update, {}},
        {"upgrade, newer target", 1, 0x030000, 0x020000, false, 0x0123, false, Outcome::skip,
         {"Existing firmware version higher than file.", "Skipping unnecessary FLASH update."}},
        {"upgrade, equal and same", 1, 0x020000, 0x020000, true, 0x0123, false, Outcome::skip,
         {"Existing firmware version same as file.", "Skipping unnecessary FLASH update."}},
        {"upgrade, equal but different", 1, 0x020000, 0x020000, false, 0x0123, false, Outcome::update,
         {"Existing firmware version same as file, but checksum differs!", "Updating target firmware for consistency."}},
        {"upgrade compares 24 bits unsigned", 1, 0x7F0000, 0x800000, false, 0x0123, false, Outcome::update, {}},
        {"downgrade, newer target", 2, 0x030000, 0x020000, false, 0x0123, false, Outcome::update, {}},
        {"downgrade, older target", 2, 0x010000, 0x020000, false, 0x0123, false, Outcome::skip,
         {"Existing firmware version lower than file.", "Skipping unnecessary FLASH downgrade."}},
        {"downgrade, equal and same", 2, 0x020000, 0x020000, true, 0x0123, false, Outcome::skip,
         {"Existing firmware version same as file.", "Skipping unnecessary FLASH downgrade."}},
        {"upgrade, file version 0", 1, 0x010000, 0, false, 0x0123, false, Outcome::fail,
         {"Update cancelled. Version information not present in file!"}},
        {"type change refused", 0, 0x010000, 0x020000, false, 0x0124, false, Outcome::fail,
         {"Firmware type change is not allowed!", "FLASH update cancelled!"}},
        {"no type in the file", 0, 0x010000, 0x020000, false, 0, false, Outcome::fail,
         {"Firmware type information not present in file!", "FLASH update cancelled!"}},
        {"type change allowed, versions ignored", 1, 0x030000, 0x020000, false, 0x0124, true, Outcome::update,
         {"Changing firmware from type: 291 to type: 292"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::UnitOptions unit = unitOptions(4);
        ImageSpec target;
        target.biosVersion = c.targetVersion;
        // Salt 9 changes the pattern written to the target's flash, so its checksum differs from
        // the file's.
        target.salt = c.sameContent ? 0 : 9;
        unit.flash = unitFlash(target);
        RunBench bench(unit, BenchOptions{.debugLevel = 0});
        ImageSpec file;
        file.biosVersion = c.fileVersion;
        file.biosType = c.fileType;
        bench.useFirmware(type4Image(file));
        bench.options.FirmwareUpdateMode = c.mode;
        bench.options.AllowTypeChange = c.allowTypeChange;
        // A snapshot of the flash before the run, so a skip can be shown to leave the flash byte
        // for byte unchanged.
        const Bytes before(bench.unit.flash().bytes().begin(), bench.unit.flash().bytes().end());

        const auto result = bench.start();
        ASSERT_TRUE(result);
        for (const std::string& line : c.lines) EXPECT_TRUE(bench.wrote(line)) << line;
        switch (c.outcome) {
        case Outcome::update:
            EXPECT_EQ(result->end, RunEnd::finished);
            EXPECT_TRUE(bench.wrote("Firmware update completed successfully!"));
            EXPECT_TRUE(flashHoldsImage(bench));
            break;
        case Outcome::skip:
            EXPECT_EQ(result->end, RunEnd::finished);
            // A skip must not send even one write command to the unit.
            EXPECT_EQ(countOf(bench.received, command::FlashWriteType4), 0u);
            EXPECT_TRUE(std::ranges::equal(bench.unit.flash().bytes(), before));
            break;
        case Outcome::fail:
            EXPECT_EQ(result->end, RunEnd::failed);
            EXPECT_EQ(countOf(bench.received, command::FlashWriteType4), 0u);
            // A failure shows exactly one box, the failure box.
            EXPECT_EQ(bench.boxTexts(), std::vector<std::string>{kFailedBox});
            break;
        }
    }
}

// Only useFirmware sets WriteFirmwareBox, so naming a file alone must leave both the write and the
// boot swap unsent.
TEST(FirmwareUpdate, NotTickedSendsNoFirmwareCommand) {
    RunBench bench(unitOptions(4));
    bench.options.FirmwareFile = "ignored.hex";
    EXPECT_EQ(bench.start()->end, RunEnd::finished);
    EXPECT_EQ(countOf(bench.received, command::FlashWriteType4), 0u);
    EXPECT_EQ(countOf(bench.received, command::BootSwapType4), 0u);
}

TEST(FirmwareUpdate, TheBootFlagDecidesWhetherTheShadowAreaIsWritten) {
    for (bool bootFlag : {false, true}) {
        SCOPED_TRACE(bootFlag ? "boot flag set" : "boot flag clear");
        sim::UnitOptions unit = unitOptions(4);
        unit.bootFlag = bootFlag;
        RunBench bench(unit);
        // With FF elimination off, the progress total counts every sector, so the totals below are
        // fixed.
        bench.options.FirmwareFFElimination = false;
        bench.useFirmware(type4Image());
        ASSERT_EQ(bench.start()->end, RunEnd::finished);
        // 528 = the 512 sectors of the main area plus 16 for the shadow area, which is written
        // only when the boot flag is clear.
        EXPECT_EQ(bench.firmwareProgress.total, bootFlag ? 512u : 528u);
        EXPECT_EQ(bench.wrote("Updating Flash BIOS shadow area"), !bootFlag);
        EXPECT_TRUE(bench.wrote("Updating Flash BIOS main area"));
        EXPECT_EQ(countOf(bench.received, command::BootSwapType4), bootFlag ? 1u : 2u);
        EXPECT_TRUE(flashHoldsImage(bench));

        // One reconnection per area: after each the whole identification runs again.
        const auto sequence = bench.stateSequence();
        // Set: 3 logons with 1 boot swap; clear: 4 logons with 2 boot swaps, one more of each for
        // the shadow area.
        EXPECT_EQ(std::ranges::count(sequence, S::Logon), bootFlag ? 3 : 4);
    }
}

TEST(FirmwareUpdate, FFEliminationWritesOnlyUpToTheLastDataSectorOfBothSides) {
    sim::UnitOptions unit = unitOptions(4);
    ImageSpec target;
    // dataEnd is exclusive: 41 * 256 ends at the last byte of sector 40.
    target.dataEnd = 41 * 256;  // last data sector 40
    unit.flash = unitFlash(target);
    RunBench bench(unit);
    ImageSpec file;
    file.dataEnd = 36 * 256;  // last data sector 35
    // A salt different from the target's makes the file differ in content, so the update is not
    // skipped.
    file.salt = 3;
    bench.useFirmware(type4Image(file));
    ASSERT_EQ(bench.start()->end, RunEnd::finished);
    // The writes reach the later of both last data sectors, max(40, 35) = 40, so sectors 0 to 40
    // make 41 and 512 - 41 = 471 are eliminated.
    EXPECT_TRUE(bench.wrote("FF elimination enabled - total flash sectors to write: 41, eliminated 471 sectors."));
    EXPECT_TRUE(bench.wrote("Firmware update completed successfully!"));
    // The same 16 extra as in the 528 of the boot-flag test.
    EXPECT_EQ(bench.firmwareProgress.total, 41u + 16u);
    EXPECT_TRUE(flashHoldsImage(bench)) << "sectors 36-40 of the unit were rewritten";
}

TEST(FirmwareUpdate, FFEliminationAlwaysKeepsTheFirstApplicationSector) {
    // Neither the image nor the unit holds data beyond the loader's sectors.
    sim::UnitOptions unit = unitOptions(4);
    Bytes flash = blankImage();
    NewStyle loader;
    loader.biosType = 0x0123;
    loader.hardwareType = 1025;
    loader.flashType = 1;
    loader.sectorsPerBlock = 4;
    putNewStyleInfo(flash, loader);
    unit.flash = flash;
    RunBench bench(unit);
    bench.options.AddChecksum = false;
    Bytes image = blankImage();
    putNewStyleInfo(image, loader);
    putPattern(image, 0x100, 0xD0, 5);
    bench.useFirmware(image);
    ASSERT_EQ(bench.start()->end, RunEnd::finished);
    // 17 = sectors 0 to 16, i.e. the 16 loader sectors plus the first application sector; 512 - 17
    // = 495.
    EXPECT_TRUE(bench.wrote("FF elimination enabled - total flash sectors to write: 17, eliminated 495 sectors."));
    EXPECT_TRUE(flashHoldsImage(bench));
}

TEST(FirmwareUpdate, AFlashSizeOutsideTheCodeBufferIsRefusedBeforeAnyFlashCommand) {
    // The two values lie just outside the accepted range of 17 to 2048 sectors.
    for (std::uint16_t maxSectors : {16, 4096}) {
        SCOPED_TRACE(maxSectors);
        sim::UnitOptions unit = unitOptions(4);
        ImageSpec target;
        target.maxFlashSectors = maxSectors;
        target.dataEnd = 0x1100;
        unit.flash = unitFlash(target);
        RunBench bench(unit);
        bench.useFirmware(type4Image());
        EXPECT_EQ(bench.start()->end, RunEnd::failed);
        EXPECT_TRUE(bench.wrote("Error: Target flash size of " + std::to_string(maxSectors) +
                                " sectors is not supported (17 to 2048). FLASH update cancelled!"));
        EXPECT_EQ(countOf(bench.received, command::FlashWriteType4), 0u);
    }
}

TEST(FirmwareUpdate, ATargetThatStopsAnsweringAfterAResetFailsTheRun) {
    RunBench bench(unitOptions(4));
    bench.useFirmware(type4Image());
    bench.control.onState = [&](const RunOperation& run, OperationState state) {
        bench.states.push_back(state);
        // This handler replaces the bench's recorder, so it records the state itself. It powers
        // the unit off at the connect of update step 2, so the unit never answers again.
        if (state == S::Connect && run.biosUpdateStep() == 2) bench.unit.powerOff();
    };
    const TimePoint begin = bench.clock.now();
    EXPECT_EQ(bench.start()->end, RunEnd::failed);
    EXPECT_TRUE(bench.wrote("Reset failed, target is not responding!"));
    EXPECT_EQ(bench.boxTexts(), std::vector<std::string>{kFailedBox});
    // On the fake clock this bounds how long the host keeps waiting on a dead unit.
    EXPECT_LT(bench.clock.now() - begin, 60s);
}

TEST(FirmwareUpdate, StopDuringTheApplicationAreaEndsTheRunQuietly) {
    RunBench bench(unitOptions(4));
    bench.options.FirmwareFFElimination = false;
    bench.useFirmware(type4Image());
    bench.unit.trace = [&](const std::string& line) {
        // The trigger is the first type-32 command to arrive after the application area's heading
        // has been written.
        if (line.starts_with("<- type 32") && bench.wrote("Updating Application area"))
            bench.loop.after(0ms, [&] {
                if (bench.RunFlag) bench.control.SSButtonClick();
            });
    };
    const auto result = bench.start();
    EXPECT_EQ(result->end, RunEnd::stopped);
    EXPECT_TRUE(bench.wrote("Operation cancelled by user"));
    EXPECT_FALSE(bench.wrote("Firmware update completed successfully!"));
    // A stop by the user raises no box, closes the port and restores the button caption.
    EXPECT_TRUE(bench.boxes.shown.empty());
    EXPECT_FALSE(bench.port.Connected());
    EXPECT_EQ(bench.window.caption, "Start");
    EXPECT_NE(bench.stateSequence().back(), S::Failed);
}

