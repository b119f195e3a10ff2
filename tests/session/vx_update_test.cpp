// VX unit updates in whole runs against the simulated unit: what ends up in its
// EEPROM and Data Flash, and what the run says about it.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/format.h"
#include "link/protocol.h"
#include "link/scrambler.h"
#include "production/serial_number.h"
#include "sim/vx_unit.h"
#include "tests/session/vx_fixtures.h"

using namespace tarrock;
using namespace tarrock::test;
using namespace tarrock::vx;
using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t kFirmwareHardware = 0x0201;  // 512 sectors: a code buffer of 0x20000 bytes
// The firmware is shorter than the code buffer, so the buffer beyond 0x9000 stays 0xFF.
constexpr std::uint32_t kFirmwareSize = 0x9000;

std::size_t countOf(const std::vector<std::uint8_t>& codes, std::uint8_t code) {
    return static_cast<std::size_t>(std::ranges::count(codes, code));
}

// A user area holds one copy of the defaults per profile, which is what this builds for the
// comparisons.
Bytes repeated(const Bytes& bytes, std::uint32_t times) {
    Bytes out;
    for (std::uint32_t i = 0; i < times; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Local settings, firmware and two menu blocks.
struct VxContent {
    // The control is 2 for every byte, so nothing is kept from a user in these files.
    explicit VxContent(const Model& m)
        : model(m),
          localSettings(vxPattern(m.profileSize, 1)),
          defaults(vxPattern(m.profileSize, 40)),
          control(m.profileSize, 2) {}
    // On a fresh unit without kept blocks these four blocks land at positions 1, 2, menu.first and
    // menu.first + 1, in this order.
    Sf2Spec file() const {
        return vxFile(model, {configBlock(localSettings), firmwareBlock(kFirmwareHardware, kFirmwareSize),
                              menuBlock(model, {2, 0, 0, 1}, defaults, control),
                              menuBlock(model, {2, 0, 0, 2}, vxPattern(model.profileSize, 60), control)});
    }
    const Model& model;
    Bytes localSettings;
    Bytes defaults;
    Bytes control;
};

class VxModels : public ::testing::TestWithParam<const Model*> {};

std::string modelName(const ::testing::TestParamInfo<const Model*>& info) {
    return info.param == &kVx3 ? "VX3" : "VX2";
}

}  // namespace

TEST_P(VxModels, AFreshUnitGetsBlocksSettingsAndAWholeNewTable) {
    const Model& m = *GetParam();
    const VxContent content(m);
    sim::UnitOptions unit = vxUnitOptions(m);
    // A table left by someone else: without keeping blocks it is not even read.
    unit.eeprom.assign(m.efatAddress(m.positions), 0xFF);
    const Sf2File earlier = parseSf2(vxFile(m, {menuBlock(m, {7, 7, 7, 7}, content.defaults, content.control)}));
    std::ranges::copy(earlier.blocks[0].header, unit.eeprom.begin() + m.efatAddress(9));
    VxBench vx(unit);
    vx.bench.options.KeepExistingBlocks = false;
    vx.useFile(content.file());
    ASSERT_EQ(vx.bench.start()->end, RunEnd::finished) << vx.bench.memo.problems().front();

    const Sf2File file = parseSf2(content.file());
    const std::uint32_t menu = m.menu.first;
    for (std::uint32_t j = 0; j < m.positions; ++j) {
        Bytes expected(kRecordSize, 0xFF);
        // k maps a position to the file block it should hold; -1 expects an all-0xFF record. On
        // VX2, with menu.first at 16, position 17 expects block 3.
        const int k = j == 1 ? 0 : j == 2 ? 1 : j == menu ? 2 : j == menu + 1 ? 3 : -1;
        if (k >= 0) expected.assign(file.blocks[k].header.begin(), file.blocks[k].header.end());
        EXPECT_EQ(vx.eeprom(m.efatAddress(j), kRecordSize), expected) << "EFAT position " << j;
    }
    EXPECT_EQ(countOf(vx.bench.received, command::ConfigReadArea), 0u);
    EXPECT_FALSE(vx.bench.wrote("Reading target EFAT..."));

    // Local settings around the serial number record, which the unit keeps.
    const Bytes settings = vx.eeprom(0, m.profileSize);
    // The 15 bytes 241..255 stay 0xFF while the rest of the local settings come from the file.
    EXPECT_TRUE(std::equal(settings.begin(), settings.begin() + 241, content.localSettings.begin()));
    EXPECT_EQ(Bytes(settings.begin() + 241, settings.begin() + 256), Bytes(15, 0xFF));
    EXPECT_TRUE(std::equal(settings.begin() + 256, settings.end(), content.localSettings.begin() + 256));
    EXPECT_EQ(vx.eeprom(m.userAreaAddress(menu), m.userAreaSize()), repeated(content.defaults, kProfiles));
    EXPECT_EQ(vx.eeprom(m.userAreaAddress(menu + 1), m.userAreaSize()),
              repeated(vxPattern(m.profileSize, 60), kProfiles));
    // The firmware block (1) is left out here because its region holds a checksummed, scrambled
    // image, checked in the next test.
    for (std::uint32_t k : {0u, 2u, 3u}) {
        const Sf2Block& block = file.blocks[k];
        // The config block's region is position 1, and menu blocks k = 2 and 3 sit at menu.first
        // and menu.first + 1.
        const std::uint32_t position = k == 0 ? 1 : menu + k - 2;
        EXPECT_EQ(vx.dataFlash(m.regionBase(position), block.dataSize),
                  Bytes(block.data.begin(), block.data.begin() + block.dataSize))
            << "region " << position;
    }

    const std::string name = m.name;
    EXPECT_TRUE(vx.bench.wrote("Existing VX blocks are not kept."));
    EXPECT_TRUE(vx.bench.wrote("Updating " + name + " configuration data area"));
    EXPECT_TRUE(vx.bench.wrote("Specific config file block for VX found."));
    EXPECT_TRUE(vx.bench.wrote("2 menu block(s) used, " + std::to_string(m.menu.capacity() - 2) + " block(s) free."));
    // "Firmware" here counts every non-menu block, config and firmware alike, against the other
    // positions.
    EXPECT_TRUE(vx.bench.wrote("2 firmware block(s) used, " + std::to_string(m.other.capacity() - 2) + " block(s) free."));
    EXPECT_EQ(vx.bench.memo.problems(), std::vector<std::string>{});
    EXPECT_EQ(vx.bench.received.back(), command::Reset);
    EXPECT_EQ(vx.bench.progress.WriteConfigProgress, 100);
}

// The firmware in the Data Flash carries its checksum and is scrambled chunk by
// chunk; the multi file itself stays as read.
TEST_P(VxModels, FirmwareIsChecksummedAndScrambledForTheUnit) {
    const Model& m = *GetParam();
    VxBench vx(vxUnitOptions(m));
    const Bytes p(m.profileSize, 0);
    const Sf2Spec spec = vxFile(m, {firmwareBlock(kFirmwareHardware, kFirmwareSize), menuBlock(m, {2, 0, 0, 1}, p, p)});
    vx.useFile(spec);
    ASSERT_EQ(vx.bench.start()->end, RunEnd::finished) << vx.bench.memo.problems().front();

    const Sf2File file = parseSf2(spec);
    // The expected image is the 0x20000 code buffer in 0xFF with the firmware at its start and the
    // marker bytes at 0x1008.
    Bytes expected(0x20000, 0xFF);
    std::copy_n(file.blocks[0].data.begin(), kFirmwareSize, expected.begin());
    const Bytes marker = {0x63, 0x10, 0x27};
    std::ranges::copy(marker, expected.begin() + 0x1008);
    // A 16-bit sum over every byte except 0x100B and 0x100C is stored there low byte first.
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < expected.size(); ++i)
        if (i != 0x100B && i != 0x100C) sum = static_cast<std::uint16_t>(sum + expected[i]);
    expected[0x100B] = static_cast<std::uint8_t>(sum);
    expected[0x100C] = static_cast<std::uint8_t>(sum >> 8);
    expected.resize(m.regionSize);
    const std::uint8_t blockSeed = file.blocks[0].header[5] ^ file.blocks[0].header[13];
    // Each kChunk chunk c is scrambled with seed (c + blockSeed) mod 256, with 0 replaced by 1.
    // For example, blockSeed 0xFF gives chunk 1 the seed 1.
    for (std::uint32_t c = 0; c < m.regionSize / kChunk; ++c) {
        const auto seed = static_cast<std::uint8_t>((c + blockSeed) & 0xFF);
        ScrambleBytes(5, seed == 0 ? 1 : seed, std::span(expected).subspan(c * kChunk, kChunk));
    }
    // A VX-III unit takes the firmware only as long as it is.
    if (&m == &kVx3) std::fill(expected.begin() + kFirmwareSize, expected.end(), 0xFF);
    EXPECT_EQ(vx.dataFlash(m.regionBase(1), m.regionSize), expected);
    EXPECT_TRUE(vx.bench.wrote("Adding checksum (" + hexDigits(sum, 4) + ") to firmware block at EFAT pos: 1"));
    // The bench's parsed copy still matches the file, so checksum and scrambling went into a
    // separate buffer.
    EXPECT_TRUE(std::equal(file.blocks[0].data.begin(), file.blocks[0].data.end(),
                           vx.bench.files->sf2.blocks[0].data.begin()));
}

INSTANTIATE_TEST_SUITE_P(Models, VxModels, ::testing::Values(&kVx2, &kVx3), modelName);

// The user's changes survive a new menu block where its merge control says so;
// everything else takes the new defaults.
TEST(VxUpdate, KeptUserDataIsMergedIntoTheNewDefaults) {
    const Model& m = kVx3;
    const Bytes oldDefaults = vxPattern(m.profileSize, 40);
    const Bytes newDefaults = vxPattern(m.profileSize, 90);
    // Control 2 everywhere except offset 30 (control 0) and offset 40 (control 1).
    Bytes control(m.profileSize, 2);
    control[30] = 0;
    control[40] = 1;
    const std::uint32_t position = m.menu.first;
    // Profiles are numbered from 1, so profile 3 starts two profile sizes into the user area.
    const std::uint32_t profile3 = m.userAreaAddress(position) + 2 * m.profileSize;

    for (int expertLevel : {0, 2}) {
        SCOPED_TRACE(expertLevel);
        VxBench vx(vxUnitOptions(m));
        vx.bench.options.ExpertLevel = static_cast<std::uint8_t>(expertLevel);
        vx.bench.options.WriteLocalSettings = false;
        vx.useFile(vxFile(m, {menuBlock(m, {2, 0, 0, 1}, oldDefaults, control)}));
        // The first run installs version 1.0.0 with the old defaults. The second brings 1.0.1, so
        // the block is replaced and user data is merged.
        ASSERT_EQ(vx.bench.start()->end, RunEnd::finished) << vx.bench.memo.problems().front();

        // The user's changes to profile 3.
        struct Change {
            std::uint32_t offset;
            std::uint8_t value;
            std::uint8_t expected;
        };
        // Only at expert level 2 is the operator asked about a control-1 byte. A No takes the new
        // default; at level 0 the user's value stays without a question.
        const std::uint8_t asked = expertLevel == 2 ? newDefaults[40] : 0x5B;  // the operator says No
        const Change changes[] = {
            {10, oldDefaults[10], newDefaults[10]},  // the factory value: replaced
            {20, newDefaults[20], newDefaults[20]},  // already the new value
            {30, 0x5A, 0x5A},                        // control 0
            {40, 0x5B, asked},                       // control 1
            {50, 0x5C, newDefaults[50]},             // control 2
        };
        std::optional<sim::MemoryDifference> ignored;
        for (const Change& c : changes) {
            if (c.offset >= 30) {
                // The changed values must differ from both sets of defaults, or a kept value could
                // not be told from a replaced one.
                ASSERT_NE(c.value, oldDefaults[c.offset]);
                ASSERT_NE(c.value, newDefaults[c.offset]);
            }
            // The user's changes go straight into the simulated EEPROM, not over the link.
            vx.bench.unit.eeprom().write(profile3 + c.offset, Bytes{c.value}, false, ignored);
        }

        vx.boxes.answers = {false};
        vx.useFile(vxFile(m, {menuBlock(m, {2, 0, 0, 1}, newDefaults, control, {1, 0, 1})}));
        ASSERT_EQ(vx.bench.start()->end, RunEnd::finished) << vx.bench.memo.problems().front();
        Bytes expected = newDefaults;
        for (const Change& c : changes) expected[c.offset] = c.expected;
        EXPECT_EQ(vx.eeprom(profile3, m.profileSize), expected);
        // Profile 1 was never changed, so it takes the new defaults whole.
        EXPECT_EQ(vx.eeprom(m.userAreaAddress(position), m.profileSize), newDefaults) << "profile 1";
        EXPECT_EQ(vx.boxes.asked.size(), expertLevel == 2 ? 1u : 0u);
        // Position 24 is the first VX3 menu position, the `position` used above.
        EXPECT_TRUE(vx.bench.wrote("Merging user data at EFAT pos[24] profile[3]..."));
        EXPECT_TRUE(vx.bench.wrote("Reading existing factory settings area at EFAT pos: 24 base adress: " +
                                   std::to_string(m.regionBase(position)) + ", relative adress: " +
                                   std::to_string(kDefaultsAt)));
    }
}

TEST(VxUpdate, TheUpdateModeDecidesWhetherAnUnchangedFileIsWrittenAgain) {
    const Model& m = kVx2;
    const VxContent content(m);
    VxBench vx(vxUnitOptions(m));
    vx.useFile(content.file());
    // The same file is used each time. The first run writes, the mode 1 run finds every block at
    // the same version and skips it, and the last mode 0 run writes again.
    for (std::uint8_t mode : {0, 1, 0}) {
        vx.bench.options.VXUpdateMode = mode;
        ASSERT_EQ(vx.bench.start()->end, RunEnd::finished) << vx.bench.memo.problems().front();
    }
    EXPECT_EQ(vx.linesStartingWith("Writing data blocks to Data Flash..."), 2u);
    EXPECT_EQ(vx.linesStartingWith("Updating target EFAT..."), 2u);
    // The four skip lines all come from the middle run, one per block.
    EXPECT_EQ(vx.linesStartingWith("Existing data block: "), 4u);
    EXPECT_TRUE(vx.bench.wrote("Existing data block: menu 1 with ID: 2.0.0.1 at EFAT position: 16 has same version as "
                               "file. Skipping unnecessary block update."));
    // Only the third run updates existing blocks; the first one adds them to a fresh unit.
    EXPECT_EQ(vx.linesStartingWith("Preparing to update block with ID: "), 4u) << "the third run";
    EXPECT_EQ(vx.linesStartingWith("Multiple blocks"), 0u);
}

// A chip with no sector erase size (types 1-5 and 63) gets no erase flags and no
// FF elimination: every chunk of every region is written.
TEST(VxUpdate, AChipWithoutSectorEraseSizeGetsNoEraseAndEveryChunk) {
    const Model& m = kVx2;
    const VxContent content(m);
    const Sf2Spec spec =
        vxFile(m, {configBlock(content.localSettings), menuBlock(m, {2, 0, 0, 1}, content.defaults, content.control)});
    const Sf2File file = parseSf2(spec);
    // Rounds up; for example, kChunk + 1 bytes take two chunks.
    const auto chunksOf = [](std::uint32_t size) { return (size + kChunk - 1) / kChunk; };
    struct Case {
        std::uint8_t chip;
        std::size_t erases;
        std::size_t dataFlashWrites;  // with FF elimination
    };
    // Chip 63 has no erase, so both regions are written in full. Chip 65 erases once per region
    // and writes only the chunks that hold block data.
    const Case cases[] = {
        {63, 0, 2 * m.regionSize / kChunk},
        {65, 2, chunksOf(file.blocks[0].dataSize) + chunksOf(file.blocks[1].dataSize)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.chip});
        sim::UnitOptions unit = vxUnitOptions(m);
        unit.dataFlashChipType = c.chip;
        VxBench vx(unit);
        vx.bench.options.WriteLocalSettings = false;
        vx.useFile(spec);
        ASSERT_EQ(vx.bench.start()->end, RunEnd::finished) << vx.bench.memo.problems().front();
        EXPECT_EQ(vx.linesStartingWith("Erasing at adress: "), c.erases);
        const std::string eraseSize = c.chip == 63 ? "0" : "65536";
        EXPECT_TRUE(vx.bench.wrote("Target Data Flash memory sector erase size: " + eraseSize));
        // With local settings off, the EEPROM gets the menu block's user area and two table
        // records.
        const std::size_t eepromWrites = m.userAreaSize() / kChunk + 2;  // one user area, two records
        const std::size_t protection = 2;
        EXPECT_EQ(countOf(vx.bench.received, command::ConfigWriteArea), eepromWrites + protection + c.dataFlashWrites);
        EXPECT_EQ(vx.dataFlash(m.regionBase(m.menu.first), file.blocks[1].dataSize),
                  Bytes(file.blocks[1].data.begin(), file.blocks[1].data.begin() + file.blocks[1].dataSize));
    }
}

TEST(VxUpdate, AUnitWithoutSerialNumberGetsTheNextOneAndKeepsIt) {
    const Model& m = kVx2;
    VxBench vx(vxUnitOptions(m));
    ExtraFlags production(vx.updater, option::SerialNumber);
    vx.bench.vx.target = &production;
    // After 8191 the VX counter wraps, so the unit gets 8191 and the stored counter becomes 0.
    vx.bench.options.VXSerialNumber = 8191;
    vx.bench.options.VXStationNumber = 2;
    vx.useFile(VxContent(m).file());
    ASSERT_EQ(vx.bench.start()->end, RunEnd::finished) << vx.bench.memo.problems().front();

    const Bytes record = vx.eeprom(kSerialNumberAddress, kSerialNumberRecordSize);
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 4), Bytes({0x98, 0x04, 0x12, 0x96}));
    EXPECT_EQ(Bytes(record.begin() + 6, record.end()), Bytes({0x5F, 0xFF})) << "station 2, unit 8191";
    const std::string text = FormatSerialNumber(std::span<const std::uint8_t, 8>(record.data(), 8));
    EXPECT_TRUE(vx.bench.wrote("Current date is: " + shortDate(vx.bench.clock.wallNow())));
    EXPECT_TRUE(vx.bench.wrote("Adding serial number: " + text));
    // The read image kept by the session files holds the same record at the same address.
    EXPECT_TRUE(std::equal(record.begin(), record.end(), vx.bench.files->config.readImage.begin() + kSerialNumberAddress));
    EXPECT_EQ(vx.bench.options.VXSerialNumber, 0);
    EXPECT_EQ(vx.serialNumberSaves, 1);

    // The second run finds the unit's own number. It takes none, so the counter and the store
    // count stay put.
    ASSERT_EQ(vx.bench.start()->end, RunEnd::finished) << vx.bench.memo.problems().front();
    EXPECT_TRUE(vx.bench.wrote("Existing serial number: " + text));
    EXPECT_EQ(vx.eeprom(kSerialNumberAddress, kSerialNumberRecordSize), record);
    EXPECT_EQ(vx.bench.options.VXSerialNumber, 0);
    EXPECT_EQ(vx.serialNumberSaves, 1);
}

TEST(VxUpdate, ASerialNumberTheUnitDidNotTakeIsNotUsedUp) {
    sim::UnitOptions unit = vxUnitOptions(kVx2);
    unit.eepromChipType = 65;  // a flash chip, write-protected: the record is refused
    VxBench vx(unit);
    ExtraFlags production(vx.updater, option::SerialNumber);
    vx.bench.vx.target = &production;
    vx.bench.options.VXSerialNumber = 17;
    vx.useFile(VxContent(kVx2).file());
    // The refused record fails the run. The taken number is given back, so the counter returns to
    // 17 and the read image keeps no record.
    EXPECT_EQ(vx.bench.start()->end, RunEnd::failed);
    EXPECT_EQ(vx.bench.options.VXSerialNumber, 17);
    EXPECT_EQ(vx.serialNumberSaves, 2) << "stored as it was taken, and again as it came back";
    EXPECT_EQ(vx.bench.files->config.readImage[kSerialNumberAddress], 0xFF);
}

TEST(VxUpdate, StopDuringTheUpdateEndsTheRunQuietly) {
    VxBench vx(vxUnitOptions(kVx2));
    vx.useFile(VxContent(kVx2).file());
    std::size_t writes = 0;
    // The trace counts each line starting "<- type 62" and clicks Stop at the 20th. The click is
    // posted to the loop so it runs outside the unit's trace callback.
    vx.bench.unit.trace = [&](const std::string& line) {
        if (line.starts_with("<- type 62") && ++writes == 20)
            vx.bench.loop.after(0ms, [&] { vx.bench.control.SSButtonClick(); });
    };
    EXPECT_EQ(vx.bench.start()->end, RunEnd::stopped);
    // A stopped run shows no message box and does not restart the target.
    EXPECT_TRUE(vx.bench.boxes.shown.empty());
    EXPECT_FALSE(vx.bench.wrote("Restarting target..."));
}

// Repeated units each get the blocks prepared afresh from the file as read.
TEST(VxUpdate, RepeatedUnitsGetTheSameDataFlash) {
    const Model& m = kVx2;
    VxBench vx(vxUnitOptions(m));
    RunBench& bench = vx.bench;
    bench.options.repeatBox = true;
    vx.useFile(VxContent(m).file());
    Bytes firstUnit;
    int finished = 0;
    // Finish counts finished units. From the first Init after a finished unit on, each Init
    // schedules the next step a second later.
    bench.control.onState = [&](const RunOperation&, OperationState state) {
        if (state == OperationState::Finish) ++finished;
        if (state != OperationState::Init || finished == 0) return;
        // After the second unit, hiding the connect dialog ends the repeat, which the run reports
        // as cancelled.
        if (finished == 2) {
            bench.loop.after(1s, [&] { bench.window.HideConnectDialog(); });
            return;
        }
        // The next unit: a fresh one on the cable.
        bench.loop.after(1s, [&] {
            // The first unit's Data Flash is kept, then the unit is wiped: EEPROM set to 0xFF, and
            // flash erased in 0x10000 steps with write protection lifted and restored.
            bench.unit.powerOff();
            const auto flash = bench.unit.dataFlash().bytes();
            firstUnit.assign(flash.begin(), flash.end());
            std::optional<sim::MemoryDifference> ignored;
            bench.unit.eeprom().write(0, Bytes(bench.unit.eeprom().size(), 0xFF), false, ignored);
            bench.unit.dataFlash().setWriteProtected(false);
            for (std::uint32_t at = 0; at < bench.unit.dataFlash().size(); at += 0x10000)
                bench.unit.dataFlash().erase(at, true);
            bench.unit.dataFlash().setWriteProtected(true);
            bench.unit.powerOn();
        });
    };
    const auto result = bench.start();
    EXPECT_EQ(result->end, RunEnd::cancelled);
    EXPECT_EQ(result->unitsFinished, 2u);
    ASSERT_EQ(firstUnit.size(), bench.unit.dataFlash().size());
    // firstDifference returns -1 when the two images are equal, so the second unit's flash matches
    // the first byte for byte.
    EXPECT_EQ(firstDifference(firstUnit, vx.dataFlash(0, bench.unit.dataFlash().size())), -1);
}
