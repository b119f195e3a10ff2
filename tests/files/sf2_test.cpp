/*
 * Tests the SF2 reader against files made by BuildSf2. Sf2Crc16 is compared with a bit-serial
 * reference and checked for continuing over ranges. A good file is read back with its fields and
 * transcript lines, and every scrambling mode round-trips. The tests also cover the name checksum,
 * the block count limit and full-width text. Each kind of damage to a valid file must be refused
 * with its single error line and a block count of 0.
 */
#include "files/sf2.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "tests/files/sf2_builder.h"
#include "tests/files/transcript_lines.h"

using namespace tarrock;
using namespace tarrock::test;

namespace {

// The checksum exactly as defined: bit by bit, MSB first, into bit 0.
std::uint16_t bitwiseCrc(const std::vector<std::uint8_t>& bytes) {
    // The register starts at 0 and has no final XOR; each input bit enters at bit 0, and if bit 15
    // was set before the shift, 0x1021 is XORed in.
    std::uint16_t reg = 0;
    for (const std::uint8_t b : bytes)
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = reg & 0x8000;
            reg = static_cast<std::uint16_t>(reg << 1 | ((b >> bit) & 1));
            if (top) reg ^= 0x1021;
        }
    return reg;
}

std::vector<std::uint8_t> pattern(std::size_t size, unsigned seed = 7) {
    std::vector<std::uint8_t> data(size);
    // The i >> 8 term keeps bytes past the first 256 from repeating the first 256; the seed shifts
    // the whole pattern.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 31 + seed) ^ (i >> 8));
    return data;
}

Sf2BlockSpec block(std::uint8_t type, std::vector<std::uint8_t> data, std::uint8_t loadType = 2) {
    Sf2BlockSpec b;
    b.blockType = type;
    b.loadType = loadType;
    b.data = std::move(data);
    return b;
}

struct Sf2Read : ::testing::Test {
    TranscriptLines log;
    Sf2File file;

    bool read(const std::string& bytes, const std::string& name = "multi.sf2") {
        std::istringstream in(bytes);
        return ReadSf2File(log.transcript, in, name, file);
    }
    // The one error line of a refused file.
    std::string refusal(const std::string& bytes, const std::string& name = "multi.sf2") {
        // Set first so the check for 0 below proves the reader resets the count on refusal.
        file.blockCount = 99;
        EXPECT_FALSE(read(bytes, name));
        EXPECT_EQ(file.blockCount, 0u);
        const auto problems = log.problems();
        // A count instead of a line makes a wrong number of errors visible in the failure text.
        return problems.size() == 1 ? problems[0] : "(" + std::to_string(problems.size()) + " error lines)";
    }
};

}  // namespace

TEST(Sf2Crc, FollowsTheBitSerialDefinition) {
    // Includes the empty range and lengths that are not multiples of any word size.
    for (const std::size_t size : {0, 1, 2, 3, 17, 128, 1000}) {
        const std::vector<std::uint8_t> data = pattern(size, static_cast<unsigned>(size));
        EXPECT_EQ(Sf2Crc16(data), bitwiseCrc(data)) << size;
    }
    // Continuing over a second range equals one pass over both.
    const std::vector<std::uint8_t> data = pattern(300);
    const std::span<const std::uint8_t> all(data);
    // The second argument is the start value, so a checksum can be continued where another
    // stopped.
    EXPECT_EQ(Sf2Crc16(all.subspan(100), Sf2Crc16(all.first(100))), Sf2Crc16(all));
}

TEST_F(Sf2Read, ReadsBlocksInFileOrderWithTheirFields) {
    Sf2Spec spec;
    spec.description = "two blocks";
    spec.unitModel = 1;
    spec.blocks = {block(kSf2FirmwareBlock, pattern(1000)), block(kSf2ConfigBlock, pattern(64, 3), 3)};
    spec.blocks[1].id = {10, 20, 30, 40};
    spec.blocks[1].version = {2, 1, 14};
    spec.blocks[1].description = "config for all";

    ASSERT_TRUE(read(BuildSf2(spec)));
    ASSERT_EQ(file.blockCount, 2u);
    EXPECT_TRUE(file.isVxIII());
    EXPECT_EQ(file.description(), "two blocks");
    const Sf2Block& second = file.blocks[1];
    // dataSize is the stored length, while the data buffer always has kSf2MaxBlockData bytes,
    // padded with 0xFF past the block's data.
    EXPECT_EQ(second.dataSize, 64u);
    EXPECT_EQ(second.idText(), "10.20.30.40");
    EXPECT_EQ(second.blockType(), kSf2ConfigBlock);
    EXPECT_EQ(second.loadType(), 3);
    ASSERT_EQ(second.data.size(), kSf2MaxBlockData);
    EXPECT_TRUE(std::equal(spec.blocks[1].data.begin(), spec.blocks[1].data.end(), second.data.begin()));
    EXPECT_EQ(second.data[64], 0xFF);
    EXPECT_EQ(second.data.back(), 0xFF);

    for (const char* line : {"Reading .sf2 Multi File:multi.sf2", "Decrypting file header, encryption mode:2",
                             "SF2 file version is: 3.2.18", "SF2 file descriptive text is: 'two blocks'",
                             "SF2 file data block count: 2", "Block[1] data size is: 64",
                             "Decrypting block header and data block, encryption mode:1", "Block[1] ID is: 10.20.30.40",
                             "Block[1] version is: 2.1.14", "Block[1] loadtype is: 3", "Block[1] block type is: 1",
                             "Block[1] descriptive text is: 'config for all'"})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(Sf2Read, EveryEncryptionModeReadsBack) {
    // The file header and the block use the same mode, including values 9 and 255.
    for (const std::uint8_t mode : {0, 1, 2, 3, 4, 5, 9, 255}) {
        Sf2Spec spec;
        spec.mode = mode;
        spec.blocks = {block(kSf2TreeFileBlock, pattern(333, mode))};
        spec.blocks[0].mode = mode;
        ASSERT_TRUE(read(BuildSf2(spec))) << int(mode);
        EXPECT_TRUE(std::equal(spec.blocks[0].data.begin(), spec.blocks[0].data.end(), file.blocks[0].data.begin()));
    }
}

TEST_F(Sf2Read, ModeZeroStoresDataInClearAndQuickModeUsesOneKeyByte) {
    Sf2Spec spec;
    spec.blocks = {block(kSf2FirmwareBlock, pattern(64))};
    spec.blocks[0].mode = 0;
    // Skipping the file header and the one block header leaves only the block data.
    const std::string clear = BuildSf2(spec).substr(2 * kSf2HeaderSize);
    EXPECT_EQ(clear, std::string(spec.blocks[0].data.begin(), spec.blocks[0].data.end()));

    spec.blocks[0].mode = 6;
    const std::string quick = BuildSf2(spec).substr(2 * kSf2HeaderSize);
    // With mode 6 every data byte is XORed with one key byte, taken here from the first byte.
    const auto key = static_cast<std::uint8_t>(quick[0] ^ spec.blocks[0].data[0]);
    for (std::size_t i = 0; i < quick.size(); ++i)
        ASSERT_EQ(static_cast<std::uint8_t>(quick[i] ^ spec.blocks[0].data[i]), key) << i;
}

TEST_F(Sf2Read, NameChecksumCoversTheNameOnlyNotItsFolder) {
    Sf2Spec spec;
    spec.fileName = "Unit-X.sf2";
    const std::string bytes = BuildSf2(spec);
    EXPECT_TRUE(read(bytes, "Unit-X.sf2"));
    // The checksum depends only on the name after the last folder; changing the case of one letter
    // is refused.
    EXPECT_TRUE(read(bytes, "/some/other/place/Unit-X.sf2"));
    EXPECT_EQ(refusal(bytes, "/some/other/place/unit-X.sf2"),
              "Error: SF2 file name checksum incorrect. File name change is not permitted!");
}

TEST_F(Sf2Read, FortyNineBlocksAreReadFiftyAreRefused) {
    Sf2Spec spec;
    spec.blocks.assign(49, block(kSf2TreeFileBlock, pattern(16)));
    ASSERT_TRUE(read(BuildSf2(spec)));
    EXPECT_EQ(file.blockCount, 49u);

    spec.blocks.push_back(block(kSf2TreeFileBlock, pattern(16)));
    EXPECT_EQ(refusal(BuildSf2(spec)), "Error: File contains more blocks than buffer can handle: 50");
}

TEST_F(Sf2Read, DescriptiveTextFillingTheWholeFieldStopsAtItsEnd) {
    Sf2Spec spec;
    // BuildSf2 writes only the first 48 characters, and the reader returns the full field without
    // needing a terminator.
    spec.description = std::string(60, 'D');
    spec.blocks = {block(kSf2ConfigBlock, pattern(8))};
    spec.blocks[0].description = std::string(48, 'b');
    ASSERT_TRUE(read(BuildSf2(spec)));
    EXPECT_EQ(file.description(), std::string(48, 'D'));
    EXPECT_EQ(file.blocks[0].description(), std::string(48, 'b'));
}

// Damage to a valid two-block file, and the one line that refuses it. Offsets
// below 15 (file header) and 14 (block header) lie in the unscrambled part.
TEST_F(Sf2Read, DamagedFilesAreRefusedWithTheirReason) {
    Sf2Spec spec;
    spec.blocks = {block(kSf2FirmwareBlock, pattern(200)), block(kSf2ConfigBlock, pattern(100))};
    const std::string good = BuildSf2(spec);
    // Block 0 starts after the file header, and block 1 after block 0's header and its 200 data
    // bytes.
    const std::size_t block0 = kSf2HeaderSize;
    const std::size_t block1 = block0 + kSf2HeaderSize + 200;

    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        std::string error;
    };
    // Header size is 128: setting high byte 6 of the block header to 1 makes 0x0180 = 384. Block
    // size 200 = 0x000000C8 with bytes 9 and 11 set becomes 0x00020001 = 131073, one over the
    // 0x20000 limit. Offsets 40 and block1 + 50 lie in the scrambled descriptive text, and the
    // last data byte of block 0 is at block0 + kSf2HeaderSize + 199.
    const std::vector<Case> cases = {
        {"short file header", [](std::string& f) { f.resize(127); }, "Error: Could not read SF2 file header!"},
        {"file identifier", [](std::string& f) { f[3] = 0x51; },
         "Error: SF2 file header identifier is not valid. SF2 file is corrupt!"},
        {"file version", [](std::string& f) { f[4] = 2; }, "Error: File contains unsupported SF2-version: 2"},
        {"file header size", [](std::string& f) { f[7] = 127; },
         "Error: File contains unsupported file header size: 127"},
        {"file header text", [](std::string& f) { f[40] ^= 1; },
         "Error: Incorrect SF2 header checksum, SF2 file is corrupt."},
        {"file header checksum", [](std::string& f) { f[18] ^= 0x80; },
         "Error: Incorrect SF2 header checksum, SF2 file is corrupt."},
        {"missing block", [&](std::string& f) { f.resize(block1); }, "Error: Could not read block header[1]"},
        {"block identifier", [&](std::string& f) { f[block1] = 0; },
         "Error: SF2 block header[1] identifier is not valid. SF2 file is corrupt!"},
        {"block version", [&](std::string& f) { f[block0 + 4] = 7; },
         "Error: Block[0] contains unsupported SF2-version: 7"},
        {"block header size", [&](std::string& f) { f[block0 + 6] = 1; },
         "Error: File contains unsupported block header size: 384"},
        {"block too large", [&](std::string& f) { f[block0 + 9] = 2, f[block0 + 11] = 1; },
         "Error: Block[0] blocksize (131073) exceeds maximum block buffer capacity of 131072"},
        {"short data", [&](std::string& f) { f.resize(f.size() - 1); }, "Error: Could not read SF2 data block[1]"},
        {"block header text", [&](std::string& f) { f[block1 + 50] ^= 4; },
         "Error: Incorrect SF2 block[1] header checksum. SF2 file is corrupt!"},
        {"block data", [&](std::string& f) { f[block0 + kSf2HeaderSize + 199] ^= 1; },
         "Error: Incorrect SF2 data block[0] checksum. SF2 file is corrupt!"},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        // Cleared per case so refusal counts only this case's error lines.
        log.lines.clear();
        EXPECT_EQ(refusal(bytes), c.error) << c.name;
    }
}

TEST_F(Sf2Read, BytesBehindTheLastBlockAreIgnored) {
    Sf2Spec spec;
    spec.blocks = {block(kSf2FirmwareBlock, pattern(10))};
    // Reading stops after the last block counted in the header.
    EXPECT_TRUE(read(BuildSf2(spec) + "trailing garbage"));
}
