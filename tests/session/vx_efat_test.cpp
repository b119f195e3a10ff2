// The working EFAT of a VX update: which block goes where, which existing blocks
// stay, and what is done with records that do not belong.

#include <gtest/gtest.h>

#include "link/payload.h"
#include "session/vx_efat.h"
#include "tests/session/vx_fixtures.h"

using namespace tarrock;
using namespace tarrock::test;
using namespace tarrock::vx;

namespace {

// Menu positions also carry UserData, because their user area is written as well. Other blocks get
// only the record and the data.
constexpr std::uint8_t kMenuState = state::WriteRecord | state::WriteData | state::UserData;
constexpr std::uint8_t kBlockState = state::WriteRecord | state::WriteData;

Bytes filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

// Config 1.0.0.1, firmware 1.0.0.2, menu 2.0.0.1 for the unit, and a firmware
// block of load type 2 that is not.
Sf2File vxBlocks(const Model& model) {
    // This is a fourth block of load type 2. The tests below expect it to get no position with
    // WriteData and not to be counted in usage.
    Sf2BlockSpec other = firmwareBlock(0x0201, 0x2000, {9, 9, 9, 9});
    other.loadType = 2;
    // The same all-zero profile serves as both the defaults and the merge control of the menu
    // block.
    const Bytes p = filled(model.profileSize, 0);
    return parseSf2(vxFile(model, {configBlock(filled(64, 1)), firmwareBlock(0x0201, 0x2000),
                                   menuBlock(model, {2, 0, 0, 1}, p, p), other}));
}

// The header of `block` as a unit would hold it with `version` and `subVersion`.
Sf2Header recordOf(const Sf2Block& block, std::uint32_t version, std::uint32_t subVersion = 0) {
    // The version goes big-endian into header bytes 18..20 and the sub-version into 21..23. For
    // example, 0x010000 gives 01 00 00, and the test reading getBE(header, 18, 3) relies on this
    // layout.
    Sf2Header header = block.header;
    for (int i = 0; i < 3; ++i) {
        header[18 + i] = static_cast<std::uint8_t>(version >> (16 - 8 * i));
        header[21 + i] = static_cast<std::uint8_t>(subVersion >> (16 - 8 * i));
    }
    return header;
}

// A position counts if its state has any of `bits`, not all of them.
std::vector<std::uint32_t> positionsWithState(const WorkingEfat& efat, std::uint8_t bits) {
    std::vector<std::uint32_t> found;
    for (std::uint32_t j = 0; j < efat.size(); ++j)
        if (efat[j].state & bits) found.push_back(j);
    return found;
}

}  // namespace

// keepReason returns null when the existing block is replaced, and otherwise the transcript ending
// that says why it stays.
TEST(VersionPolicy, DecidesPerModeWhichExistingBlocksStay) {
    const char* higher = " has higher version than file. Skipping unnecessary block update.";
    const char* same = " has same version as file. Skipping unnecessary block update.";
    const char* lower = " has lower version than file. Skipping unnecessary block downgrade.";
    const char* sameDown = " has same version as file. Skipping unnecessary block downgrade.";
    struct Case {
        std::uint8_t mode;
        std::uint32_t existing, existingSub, file, fileSub;
        const char* kept;  // null: replaced
    };
    // As the table reads, mode 0 always replaces. Mode 1 keeps a block only when neither its
    // version nor its sub-version is below the file's: "higher" if the version is above, "same" if
    // it is equal. Mode 2 keeps a block only when neither is above the file's. Mode 3 replaces in
    // the one case shown.
    const Case cases[] = {
        {0, 5, 0, 5, 0, nullptr}, {0, 9, 9, 1, 1, nullptr},  // always
        {1, 6, 0, 5, 0, higher},  {1, 6, 1, 5, 2, nullptr},   {1, 5, 3, 5, 3, same},
        {1, 5, 4, 5, 3, same},    {1, 5, 2, 5, 3, nullptr},   {1, 4, 9, 5, 0, nullptr},
        {2, 4, 0, 5, 0, lower},   {2, 4, 2, 5, 1, nullptr},   {2, 5, 3, 5, 3, sameDown},
        {2, 5, 2, 5, 3, sameDown}, {2, 5, 4, 5, 3, nullptr},  {2, 6, 0, 5, 9, nullptr},
        {3, 5, 0, 5, 0, nullptr},
    };
    for (const Case& c : cases) {
        const char* kept = keepReason(c.mode, c.existing, c.existingSub, c.file, c.fileSub);
        EXPECT_STREQ(kept, c.kept) << "mode " << int{c.mode} << ": " << c.existing << "." << c.existingSub << " vs "
                                   << c.file << "." << c.fileSub;
    }
}

// Both models run through the same checks; only the menu range and position count differ.
TEST(WorkingEfat, WithoutKeepingBlocksTheWholeTableIsWrittenAndBlocksTakeTheLowestPositions) {
    for (const Model* model : {&kVx2, &kVx3}) {
        SCOPED_TRACE(model->name);
        const Sf2File file = vxBlocks(*model);
        TranscriptLines memo;
        WorkingEfat efat(*model, false);
        // Empty braces take the default update options.
        ASSERT_TRUE(efat.assignBlocks(file, {}, memo.transcript));
        EXPECT_EQ(positionsWithState(efat, state::WriteRecord).size(), model->positions);
        // Config and firmware take the lowest positions from 1 upward, and the menu block takes
        // the first menu position. The load-type-2 block appears nowhere, so position 3 stays
        // unused.
        EXPECT_EQ(positionsWithState(efat, state::WriteData), (std::vector<std::uint32_t>{1, 2, model->menu.first}));
        EXPECT_EQ(efat[1].state, kBlockState);
        EXPECT_EQ(efat[1].block, 0u);
        EXPECT_EQ(efat[2].block, 1u);
        EXPECT_EQ(efat[model->menu.first].state, kMenuState);
        EXPECT_EQ(efat[model->menu.first].record.header, file.blocks[2].header);
        EXPECT_FALSE(efat[3].inUse());
        EXPECT_TRUE(memo.contains("Adding block: menu 1  with ID: 2.0.0.1 at EFAT position: " +
                                  std::to_string(model->menu.first) + " in target."));
        // otherBlocks counts the config and firmware blocks; the load-type-2 block is not counted.
        const WorkingEfat::Usage used = efat.usage();
        EXPECT_EQ(used.menuBlocks, 1u);
        EXPECT_EQ(used.otherBlocks, 2u);
    }
}

// Two existing records carry the firmware block's ID, at positions 3 and 7.
TEST(WorkingEfat, ASecondRecordOfABlockIsClearedAsADuplicate) {
    const Sf2File file = vxBlocks(kVx2);
    WorkingEfat efat(kVx2, true);
    efat[3].record.header = recordOf(file.blocks[1], 0x010000);
    efat[7].record.header = recordOf(file.blocks[1], 0x010000);
    TranscriptLines memo;
    ASSERT_TRUE(efat.assignBlocks(file, {}, memo.transcript));
    // The lower position is updated in place. The other keeps only WriteRecord, so an empty record
    // is written over it.
    EXPECT_EQ(efat[3].state, kBlockState);
    EXPECT_EQ(efat[3].block, 1u);
    EXPECT_FALSE(efat[7].inUse());
    EXPECT_EQ(efat[7].state, state::WriteRecord);
    // A duplicate is reported as information, not as a problem.
    EXPECT_EQ(memo.problems(), std::vector<std::string>{});
    EXPECT_TRUE(memo.contains("Multiple blocks with block ID: 1.0.0.2 exists in target. Removing duplicate block."));
    EXPECT_TRUE(memo.contains("Preparing to update block with ID: 1.0.0.2 at EFAT position: 3 in target."));
}

// A record with a menu block's ID outside the menu positions would put that block's
// user profiles before the user settings area, over the EFAT and the local settings.
TEST(WorkingEfat, AMenuBlockIsMatchedOnlyInsideTheMenuPositions) {
    const Sf2File file = vxBlocks(kVx2);
    WorkingEfat efat(kVx2, true);
    // Position 4 lies outside the menu range, so the menu block's ID there is not taken as its
    // home and is removed as a duplicate.
    efat[4].record.header = recordOf(file.blocks[2], 0x010000);
    TranscriptLines memo;
    ASSERT_TRUE(efat.assignBlocks(file, {.keepUserData = true}, memo.transcript));
    EXPECT_FALSE(efat[4].inUse());
    EXPECT_EQ(efat[4].state, state::WriteRecord);
    EXPECT_TRUE(memo.contains("Multiple blocks with block ID: 2.0.0.1 exists in target. Removing duplicate block."));
    // Position 16 is the first VX2 menu position, where the block is added fresh. It gets no
    // KeepUserData because there was no matching record to keep data from.
    EXPECT_EQ(efat[16].state, kMenuState) << "added: nothing of the user's to keep";
    for (std::uint32_t j : positionsWithState(efat, state::UserData | state::KeepUserData))
        EXPECT_TRUE(kVx2.menu.contains(j)) << j;
}

TEST(WorkingEfat, AFullMenuRangeFailsTheUpdateWhileOtherPositionsAreFree) {
    const Sf2File file = vxBlocks(kVx2);
    WorkingEfat efat(kVx2, true);
    for (std::uint32_t j = kVx2.menu.first; j <= kVx2.menu.last; ++j) {
        efat[j].record.header = recordOf(file.blocks[2], 0x010000);
        efat[j].record.header[17] = static_cast<std::uint8_t>(100 + j);  // other menu blocks
    }
    TranscriptLines memo;
    // Only the menu block fails. The update as a whole returns false, yet the config and firmware
    // blocks still got positions.
    EXPECT_FALSE(efat.assignBlocks(file, {}, memo.transcript));
    EXPECT_EQ(memo.problems(), std::vector<std::string>{"Error: Block with ID: 2.0.0.1 cannot be stored in target. "
                                                        "Target config memory is full!"});
    EXPECT_EQ(efat[1].state, kBlockState) << "the other blocks found room";
}

// This runs with and without showLocator, which decides whether the kept-block line names the ID
// and position.
TEST(WorkingEfat, SubVersionsCountForMenuBlocksOnlyAndKeptUserDataForReplacedMenuBlocks) {
    const Sf2File file = vxBlocks(kVx2);
    // The existing records take block 0's version, which the test treats as the version of every
    // block in the file.
    const std::uint32_t version = payload::getBE(file.blocks[0].header, 18, 3);
    for (bool locator : {true, false}) {
        SCOPED_TRACE(locator);
        WorkingEfat efat(kVx2, true);
        // Same versions, the file's sub-versions higher: only the menu block counts them.
        Sf2File newer = file;
        // Byte 23 is the last sub-version byte, so every block in the file gets sub-version 2
        // against the existing 1.
        for (Sf2Block& block : newer.blocks) block.header[23] = 2;
        // Config at position 5 and menu at position 20 already exist with the same version and
        // sub-version 1.
        efat[5].record.header = recordOf(file.blocks[0], version, 1);
        efat[20].record.header = recordOf(file.blocks[2], version, 1);
        // A description of 48 characters without a NUL: read as 48 characters.
        std::fill_n(efat[5].record.header.begin() + 30, 48, 'D');
        TranscriptLines memo;
        ASSERT_TRUE(efat.assignBlocks(newer, {.updateMode = 1, .keepUserData = true, .showLocator = locator},
                                      memo.transcript));
        // In mode 1 the config block stays because its sub-version is ignored. The menu block,
        // whose sub-version counts, is replaced and its user data kept.
        EXPECT_EQ(efat[5].state, 0) << "kept";
        EXPECT_EQ(efat[20].state, kMenuState | state::KeepUserData);
        EXPECT_EQ(efat[1].state, kBlockState) << "the firmware block was not there";
        // The firmware block takes position 1, the lowest free one, since the config block sits at
        // 5.
        EXPECT_EQ(efat[1].block, 1u);
        const std::string where = locator ? " with ID: 1.0.0.1 at EFAT position: 5" : "";
        EXPECT_TRUE(memo.contains("Existing data block: " + std::string(48, 'D') + where +
                                  " has same version as file. Skipping unnecessary block update."));
    }
}
