// Configuration memory: through the flash loader (pass 1) and through the
// application (pass 2), stored to and loaded from files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "link/protocol.h"
#include "tests/files/sf2_builder.h"
#include "tests/session/checks.h"
#include "tests/session/run_bench.h"

using namespace tarrock;
using namespace tarrock::test;
using namespace std::chrono_literals;
using S = OperationState;

namespace {

// Byte i is (7i + salt) mod 251, so salt 3 starts 3, 10, 17. Every value stays below 251, so a
// pattern never holds 0xFF and its last byte is always its last non-FF byte.
Bytes pattern(std::size_t size, std::uint8_t salt) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + salt) % 251);
    return bytes;
}

// Counts memo lines that begin with `start`, for messages that end in a varying address or time.
std::size_t linesStartingWith(const RunBench& bench, const std::string& start) {
    return static_cast<std::size_t>(
        std::ranges::count_if(bench.memo.lines, [&](const std::string& l) { return l.starts_with(start); }));
}

// Ticks "Read config to file" into a binary file in the bench's folder.
std::string readInto(RunBench& bench, const std::string& name = "read.bin") {
    bench.options.ReadConfigBox = true;
    bench.options.ConfigBinaryFormat = true;
    // The full path inside the bench folder is returned, so the test can read back what the run
    // stored.
    bench.options.ConfigReadFile = bench.dir.file(name);
    return bench.options.ConfigReadFile;
}

// Ticks "Write config from file" with `bytes` as a binary config file.
void writeFrom(RunBench& bench, const Bytes& bytes) {
    // The file exists on disk before the run starts, so the run loads it as it would a chosen
    // file.
    const std::string name = bench.dir.file("write.bin");
    writeFile(name, bytes);
    bench.options.WriteConfigBox = true;
    bench.options.ConfigBinaryFormat = true;
    bench.options.ConfigWriteFile = name;
}

// Copies the first `size` bytes; `size` must not exceed bytes.size().
Bytes prefix(std::span<const std::uint8_t> bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }

}  // namespace

// ---- Through the flash loader ----

TEST(ConfigLegacy, AReadStoresTheWholeEepromOfTheHardwareType) {
    struct Case {
        std::uint8_t protocol;
        std::uint16_t hardwareType;
        std::uint32_t size;
    };
    // Hardware type 1 has a 256-byte EEPROM and type 2 a 1024-byte one. Reads go in 32-byte
    // pieces, so 256 / 32 = 8 and 1024 / 32 = 32 ConfigReadDevice commands are expected.
    for (const Case c : {Case{1, 1, 256}, Case{2, 2, 1024}}) {
        SCOPED_TRACE(c.hardwareType);
        sim::UnitOptions unit = unitOptions(c.protocol, c.hardwareType);
        unit.eeprom = pattern(c.size, 3);
        RunBench bench(unit);
        const std::string file = readInto(bench);
        ASSERT_EQ(bench.start()->end, RunEnd::finished);
        EXPECT_EQ(readFile(file), unit.eeprom);
        EXPECT_EQ(countOf(bench.received, command::ConfigReadDevice), c.size / 32);
        EXPECT_TRUE(bench.wrote("Config read completed successfully!"));
        EXPECT_EQ(bench.progress.ReadConfigProgress, 100);
        // A single Connect state shows the loader did the read itself, with no switch to the
        // application.
        EXPECT_EQ(std::ranges::count(bench.stateSequence(), S::Connect), 1) << "no pass 2";
    }
}

TEST(ConfigLegacy, AWriteLeavesTheManufacturingAreaAloneUnlessAllowed) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        sim::UnitOptions unit = unitOptions(2, 1);
        unit.eeprom = Bytes(256, 0x11);
        RunBench bench(unit);
        bench.options.AllowManufacturingWrites = allowed;
        const Bytes wanted = pattern(256, 9);
        writeFrom(bench, wanted);
        ASSERT_EQ(bench.start()->end, RunEnd::finished);
        const auto eeprom = bench.unit.eeprom().bytes();
        // Bytes 0 to 240 are written in both cases. Bytes 241 to 255 are the manufacturing area:
        // it keeps the unit's 0x11 bytes unless writes to it are allowed.
        EXPECT_TRUE(std::equal(wanted.begin(), wanted.begin() + 241, eeprom.begin()));
        EXPECT_TRUE(std::equal(eeprom.begin() + 241, eeprom.begin() + 256,
                               allowed ? wanted.begin() + 241 : unit.eeprom.begin() + 241));
        EXPECT_EQ(countOf(bench.received, command::ConfigWriteDevice), 8u);  // ..., 192-223, 224-240 or 224-255
        EXPECT_TRUE(bench.wrote("Config write completed successfully!"));
        EXPECT_EQ(bench.progress.WriteConfigProgress, 100);
    }
}

// With both boxes ticked, the read runs before the write. The file therefore holds the unit's
// first pattern, while the EEPROM afterwards starts with the second.
TEST(ConfigLegacy, ReadingBeforeWritingSavesTheOldConfiguration) {
    sim::UnitOptions unit = unitOptions(2, 2);
    unit.eeprom = pattern(1024, 1);
    RunBench bench(unit);
    const std::string file = readInto(bench);
    writeFrom(bench, pattern(1024, 2));
    ASSERT_EQ(bench.start()->end, RunEnd::finished);
    EXPECT_EQ(readFile(file), unit.eeprom);
    EXPECT_EQ(bench.unit.eeprom().bytes()[0], pattern(1024, 2)[0]);
}

TEST(ConfigLegacy, DataFlashAndUnknownHardwareAreRefusedBeforeAnyCommand) {
    struct Case {
        std::uint16_t hardwareType;
        std::uint8_t configTarget;
        bool reading;
        std::string line;
    };
    // Hardware 2 with target 2 (Data Flash) is refused because its protocol is below 3, and
    // hardware 257 has no legacy defaults. Reading and writing give the same line for 257.
    const Case cases[] = {
        {2, 2, true, "Error: Can not read Data Flash in targets with protocol versions less than 3."},
        {2, 2, false, "Error: Can not write Data Flash in targets with protocol versions less than 3."},
        {257, 0, true, "Error: No default config read values exists for target HW type: 257"},
        {257, 0, false, "Error: No default config read values exists for target HW type: 257"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RunBench bench(unitOptions(2, c.hardwareType));
        bench.options.ConfigTarget = c.configTarget;
        if (c.reading)
            readInto(bench);
        else
            writeFrom(bench, pattern(16, 0));
        EXPECT_EQ(bench.start()->end, RunEnd::failed);
        EXPECT_TRUE(bench.wrote(c.line));
        // Neither a read nor a write piece reaches the unit: the refusal comes before any config
        // command.
        EXPECT_EQ(countOf(bench.received, command::ConfigReadDevice) + countOf(bench.received, command::ConfigWriteDevice),
                  0u);
    }
}

// ---- Through the application ----

TEST(ConfigPass2, AReadSwitchesToTheApplicationAndStoresTheChosenArea) {
    struct Case {
        const char* name;
        std::uint16_t hardwareType;
        std::uint8_t configTarget;
        std::uint32_t stored;
    };
    // With target 0 the stored size follows the hardware type: 2048 bytes for 258, 1024 for 257,
    // and all 8192 for another type. Target 1 stores the entire 8192-byte EEPROM, even for 258.
    const Case cases[] = {
        {"config part of hardware 258", 258, 0, 2048},
        {"config part of hardware 257", 257, 0, 1024},
        {"config part of another type", 1025, 0, 8192},
        {"entire EEPROM", 258, 1, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::UnitOptions unit = unitOptions(4, c.hardwareType);
        unit.eeprom = pattern(8192, 5);
        RunBench bench(unit);
        bench.options.ConfigTarget = c.configTarget;
        // With FF elimination off, the file length equals the area size rather than stopping at
        // the last non-FF byte.
        bench.options.ConfigReadFFElimination = false;
        const std::string file = readInto(bench);
        ASSERT_EQ(bench.start()->end, RunEnd::finished);
        EXPECT_EQ(readFile(file), prefix(unit.eeprom, c.stored));
        // The run's last nine states: leaving the loader, reconnecting, awaiting startup and
        // logging on to the application, then the config steps and the end.
        const std::vector<S> tail = {S::SwitchToPass2, S::Connect,    S::AwaitStartup, S::Logon, S::ChangeSpeed,
                                     S::ReadConfig,    S::WriteConfig, S::Finish,       S::Stop};
        const auto sequence = bench.stateSequence();
        ASSERT_GE(sequence.size(), tail.size());
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), sequence.end() - static_cast<std::ptrdiff_t>(tail.size())));
        EXPECT_TRUE(bench.wrote("Auth Logon level 7 to target succeeded."));
    }
}

TEST(ConfigPass2, FFEliminationReadsOnlyUpToTheTargetsLimit) {
    sim::UnitOptions unit = unitOptions(4);
    unit.eeprom = pattern(301, 4);  // last non-FF byte at 300
    RunBench bench(unit);
    bench.options.ConfigTarget = 1;
    const std::string file = readInto(bench);
    ASSERT_EQ(bench.start()->end, RunEnd::finished);
    EXPECT_TRUE(bench.wrote("Last non-FF byte in EEPROM found at adress: 300"));
    EXPECT_EQ(countOf(bench.received, command::ConfigReadArea), 3u);  // pieces at 0, 128 and 256
    // The file still holds the whole 8192-byte EEPROM, with the part that was not read filled with
    // 0xFF.
    Bytes expected = unit.eeprom;
    expected.resize(8192, 0xFF);
    EXPECT_EQ(readFile(file), expected);
}

TEST(ConfigPass2, AnOversizedMemoryIsLimitedToTheBuffer) {
    sim::UnitOptions unit = unitOptions(4);
    // 16 MiB is twice the 8388608-byte buffer, so the read is capped at 8388608 bytes, and 8388608
    // / 65536 = 128 CalcFFLimit commands are expected.
    unit.dataFlashSize = 16 * 1024 * 1024;
    unit.dataFlash = pattern(100, 1);
    RunBench bench(unit);
    bench.options.ConfigTarget = 2;
    const std::string file = readInto(bench);
    ASSERT_EQ(bench.start()->end, RunEnd::finished);
    EXPECT_TRUE(bench.wrote("Warning: Target config size exceeds maximum buffer handling capacity."));
    EXPECT_TRUE(bench.wrote("Limiting read size to: 8388608 bytes."));
    EXPECT_EQ(std::filesystem::file_size(file), 8388608u);
    EXPECT_EQ(countOf(bench.received, command::CalcFFLimit), 8388608u / 65536);
}

TEST(ConfigPass2, AnUnknownMemoryChipFailsTheRun) {
    sim::UnitOptions unit = unitOptions(4);
    // The EEPROM chip type 6 is not supported, so the run fails before any area read.
    unit.eepromChipType = 6;
    RunBench bench(unit);
    readInto(bench);
    EXPECT_EQ(bench.start()->end, RunEnd::failed);
    EXPECT_TRUE(bench.wrote("Error: Target contains unsupported memory type: 6"));
    EXPECT_EQ(countOf(bench.received, command::ConfigReadArea), 0u);
}

TEST(ConfigPass2, ADataFlashWriteErasesEverySectorOfTheChip) {
    struct Case {
        std::uint8_t chip;
        std::uint32_t size;
        std::uint32_t eraseSize;
    };
    // Chip 65 erases in 65536-byte sectors and chip 63 in 4096-byte sectors. Each memory is four
    // sectors long, so four erase lines are expected for both.
    for (const Case c : {Case{65, 4 * 65536, 65536}, Case{63, 4 * 4096, 4096}}) {
        SCOPED_TRACE(int{c.chip});
        sim::UnitOptions unit = unitOptions(4);
        unit.dataFlashChipType = c.chip;
        unit.dataFlashSize = c.size;
        unit.dataFlash = pattern(c.size, 8);
        RunBench bench(unit);
        bench.options.ConfigTarget = 2;
        // With elimination off, every piece is sent, so the whole memory is rewritten.
        bench.options.ConfigWriteFFElimination = false;
        const Bytes wanted = pattern(c.size, 1);
        writeFrom(bench, wanted);
        ASSERT_EQ(bench.start()->end, RunEnd::finished);
        EXPECT_EQ(linesStartingWith(bench, "Erasing at adress: "), c.size / c.eraseSize);
        EXPECT_EQ(prefix(bench.unit.dataFlash().bytes(), c.size), wanted);
        EXPECT_TRUE(bench.unit.dataFlash().writeProtected()) << "protection restored by the last piece";
        EXPECT_TRUE(bench.wrote("Config write completed successfully!"));
    }
}

TEST(ConfigPass2, ADataFlashWriteWithFFEliminationSendsOnlyWhatMatters) {
    sim::UnitOptions unit = unitOptions(4);
    unit.dataFlashChipType = 63;  // 4096-byte sectors
    unit.dataFlashSize = 4 * 4096;
    unit.dataFlash = pattern(4 * 4096, 8);
    RunBench bench(unit);
    bench.options.ConfigTarget = 2;
    Bytes wanted(4 * 4096, 0xFF);
    // Only the first 300 bytes differ from 0xFF, so all useful data lies in sector 0.
    std::ranges::copy(pattern(300, 2), wanted.begin());
    writeFrom(bench, wanted);
    ASSERT_EQ(bench.start()->end, RunEnd::finished);
    // Sector 0: the pieces at 0, 128 and 256; sectors 1-3: their first piece (erase);
    // the last piece of the memory: no data, but write protection back on.
    EXPECT_EQ(countOf(bench.received, command::ConfigWriteArea), 3u + 3u + 1u);
    EXPECT_EQ(prefix(bench.unit.dataFlash().bytes(), wanted.size()), wanted);
    EXPECT_TRUE(bench.unit.dataFlash().writeProtected());
}

// Protection off, protection back on, then the erase: with a 128-byte memory the only piece is
// both the first and the last. The last useful byte is 99 because pattern(100) holds no 0xFF.
TEST(ConfigPass2, ADataFlashPieceTellsItsProtectionEraseAndLimitInThatOrder) {
    struct Case {
        const char* name;
        std::uint8_t chip;
        std::vector<std::string> lines;  // from the first protection line on
    };
    const Case cases[] = {
        {"one piece that is first and last", 63,
         {"Disabling config memory write protection", "Enabling config memory write protection", "Erasing at adress: 0",
          "Last non-FF byte in block found at adress: 99"}},
        {"a chip without an erase size", 1,
         {"Disabling config memory write protection", "Enabling config memory write protection",
          "Error: No sector erase size found for associated config memory device"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::UnitOptions unit = unitOptions(4);
        unit.dataFlashChipType = c.chip;
        unit.dataFlashSize = 128;
        RunBench bench(unit);
        bench.options.ConfigTarget = 2;
        Bytes wanted(128, 0xFF);
        std::ranges::copy(pattern(100, 2), wanted.begin());
        writeFrom(bench, wanted);
        bench.start();
        std::vector<std::string> lines = bench.linesFrom(c.lines.front());
        // Only as many lines as expected are compared, starting from the first protection line.
        // Later lines don't matter, and a shorter log fails the comparison.
        lines.resize(std::min(lines.size(), c.lines.size()));
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(ConfigPass2, AnEepromWriteWithFFEliminationStopsAfterTheLastUsefulByte) {
    sim::UnitOptions unit = unitOptions(3);
    // The write has to cover the file's data and also overwrite the unit's older data. Here the
    // file's last byte, 399, comes later than the unit's last byte, so 400 bytes are written and
    // 8192 - 400 = 7792 bytes are skipped. In 128-byte pieces at 0, 128, 256 and 384, that is four
    // commands.
    unit.eeprom = pattern(200, 6);  // the unit's last non-FF byte at 199
    RunBench bench(unit);
    bench.options.ConfigTarget = 1;
    bench.options.AllowManufacturingWrites = true;
    Bytes wanted(500, 0xFF);
    std::ranges::copy(pattern(400, 3), wanted.begin());  // the file's at 399
    writeFrom(bench, wanted);
    ASSERT_EQ(bench.start()->end, RunEnd::finished);
    EXPECT_TRUE(bench.wrote("FF elimination enabled - total bytes to write: 400, eliminated 7792 bytes."));
    EXPECT_EQ(countOf(bench.received, command::ConfigWriteArea), 4u);
    EXPECT_EQ(prefix(bench.unit.eeprom().bytes(), 500), wanted);
}

// A 1000-byte file on a 256-byte EEPROM: 1000 bytes are reported, elimination counts 0 rather than
// the negative 256 - 1000, and only the first 256 bytes land in memory.
TEST(ConfigPass2, AFileLongerThanTheMemoryCountsNoNegativeElimination) {
    sim::UnitOptions unit = unitOptions(4);
    unit.eepromSize = 256;
    RunBench bench(unit);
    bench.options.ConfigTarget = 1;
    bench.options.AllowManufacturingWrites = true;
    writeFrom(bench, pattern(1000, 3));
    ASSERT_EQ(bench.start()->end, RunEnd::finished);
    EXPECT_TRUE(bench.wrote("FF elimination enabled - total bytes to write: 1000, eliminated 0 bytes."));
    EXPECT_EQ(prefix(bench.unit.eeprom().bytes(), 256), pattern(256, 3));
}

TEST(ConfigPass2, AStoppedReadStoresNothingAndKeepsTheSerialNumber) {
    sim::UnitOptions unit = unitOptions(4);
    unit.eeprom = pattern(8192, 5);
    RunBench bench(unit);
    bench.options.ConfigTarget = 1;
    bench.options.ConfigReadFFElimination = false;
    bench.options.AddSerialNumberToFileName = true;
    bench.options.ConfigReadSerialNumber = 7;
    readInto(bench, "unit.cfg");
    // The serial number goes in before the extension, so unit.cfg with number 7 becomes unit7.cfg.
    // That file exists beforehand and must survive the stop untouched.
    const std::string existing = bench.dir.file("unit7.cfg");
    writeFile(existing, std::string_view("earlier"));
    std::size_t reads = 0;
    // Stop is clicked after the tenth trace line that starts "<- type 61". The zero-delay callback
    // makes the click run from the event loop rather than inside the unit's trace.
    bench.unit.trace = [&](const std::string& line) {
        if (line.starts_with("<- type 61") && ++reads == 10)
            bench.loop.after(0ms, [&] { bench.control.SSButtonClick(); });
    };
    EXPECT_EQ(bench.start()->end, RunEnd::stopped);
    EXPECT_EQ(readFile(existing), Bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_FALSE(bench.wrote("Config read completed successfully!"));
    // A stopped read doesn't advance the serial number.
    EXPECT_EQ(bench.options.ConfigReadSerialNumber, 7u);
    EXPECT_TRUE(bench.boxes.shown.empty());
}

TEST(ConfigPass2, AMultiFileSuppliesTheConfigurationOrNamesAVxUnit) {
    // A multi-file with a config block supplies the data to write. One with a tree-file block is
    // refused before any area write.
    for (std::uint8_t blockType : {kSf2ConfigBlock, kSf2TreeFileBlock}) {
        SCOPED_TRACE(int{blockType});
        sim::UnitOptions unit = unitOptions(4);
        RunBench bench(unit);
        Sf2Spec spec;
        Sf2BlockSpec block;
        block.blockType = blockType;
        block.data = pattern(256, 4);  // configuration: its first half
        spec.blocks = {block};
        const std::string name = bench.dir.file(spec.fileName);
        writeFile(name, BuildSf2(spec));
        bench.options.FirmwareFile = name;
        bench.options.WriteConfigBox = true;
        bench.options.ConfigTarget = 1;
        bench.options.AllowManufacturingWrites = true;
        const auto result = bench.start();
        ASSERT_TRUE(result);
        if (blockType == kSf2ConfigBlock) {
            EXPECT_EQ(result->end, RunEnd::finished);
            EXPECT_EQ(prefix(bench.unit.eeprom().bytes(), 128), pattern(128, 4));
            // Byte 128 stays 0xFF, so the second half of the block was not written.
            EXPECT_EQ(bench.unit.eeprom().bytes()[128], 0xFF);
        } else {
            EXPECT_EQ(result->end, RunEnd::failed);
            EXPECT_TRUE(bench.wrote("Error: VX unit updates are not available in this version."));
            EXPECT_EQ(countOf(bench.received, command::ConfigWriteArea), 0u);
        }
    }
}

// ---- Repeat ----

TEST(Repeat, EachUnitGetsItsOwnFileAndNothingOfThePreviousUnit) {
    sim::UnitOptions unit = unitOptions(4);
    unit.eeprom = pattern(1000, 1);
    RunBench bench(unit);
    bench.options.repeatBox = true;
    bench.options.ConfigTarget = 1;
    bench.options.AddSerialNumberToFileName = true;
    bench.options.ConfigReadSerialNumber = 100;
    readInto(bench, "unit.cfg");
    int finished = 0;
    bench.control.onState = [&](const RunOperation&, OperationState state) {
        bench.states.push_back(state);
        if (state == S::Finish) ++finished;
        // Counts Finish states, then acts at each later Init: after the first unit it swaps in a
        // new unit, and after the second it closes the connect dialog, which cancels the run.
        if (state != S::Init || finished == 0) return;
        if (finished == 2) {
            bench.loop.after(1s, [&] { bench.window.HideConnectDialog(); });
            return;
        }
        // The next unit: another unit on the cable, with less in its EEPROM.
        bench.loop.after(1s, [&] {
            bench.unit.powerOff();
            std::optional<sim::MemoryDifference> ignored;
            // Erasing to 0xFF first leaves the next unit's EEPROM holding only its 100 bytes,
            // which its file then shows followed by 0xFF.
            bench.unit.eeprom().write(0, Bytes(8192, 0xFF), false, ignored);
            bench.unit.eeprom().write(0, pattern(100, 2), false, ignored);
            bench.unit.powerOn();
        });
    };
    const auto result = bench.start();
    // Two finished units used serials 100 and 101, and the number has moved on to 102.
    EXPECT_EQ(result->end, RunEnd::cancelled);
    EXPECT_EQ(result->unitsFinished, 2u);
    Bytes first = pattern(1000, 1);
    first.resize(8192, 0xFF);
    Bytes second = pattern(100, 2);
    second.resize(8192, 0xFF);
    EXPECT_EQ(readFile(bench.dir.file("unit100.cfg")), first);
    EXPECT_EQ(readFile(bench.dir.file("unit101.cfg")), second);
    EXPECT_EQ(bench.options.ConfigReadSerialNumber, 102u);
    EXPECT_EQ(bench.window.serialNumberSaves, 2) << "each number is stored as it moves on";
    EXPECT_EQ(bench.window.connectShown, 3);
    EXPECT_EQ(bench.window.displayResets, 2) << "Start, then the second unit";
    EXPECT_EQ(linesStartingWith(bench, "Elapsed update time: "), 2u);
}
