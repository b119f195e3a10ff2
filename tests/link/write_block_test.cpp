/*
 * Tests TargetCommands::writeBlock, which sends one flash-write frame per sector of a code buffer
 * and checks each acknowledgement. The fixture fills a 512 KiB buffer and has the target
 * acknowledge every frame with type 0xF3 and a payload of 0, so the tests read the per-sector
 * flags, payload layout, trimming of trailing 0xFF, refusals, progress and stopping from the
 * frames the target decoded.
 */
#include "link_fixture.h"

using namespace tarrock;
using namespace tarrock::test;

namespace {

constexpr std::size_t kCodeSize = 0x80000;

class WriteBlockTest : public LinkTest {
protected:
    WriteBlockTest() {
        // i % 251 never reaches 0xFF, so no sector has trailing 0xFF bytes to trim, and byte 0 of
        // sector k is 5k % 251, differing between neighbouring sectors.
        for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i % 251);
        target.fallback = respond(0xF3, {0});
    }

    bool write(const FlashTarget& t, std::uint32_t start, std::uint32_t end, std::uint32_t offset, bool force) {
        // The flash address comes from the first sector as start * kSectorSize; `offset` is where
        // in the buffer the data starts.
        return commands.writeBlock(code, t, start, end, start * kSectorSize, offset, force, counters);
    }

    std::vector<int> sentFlags() const {
        std::vector<int> flags;
        // at(0) throws if a frame arrives with an empty payload.
        for (const HostFrame& f : target.frames) flags.push_back(f.payload.at(0));
        return flags;
    }

    Bytes code = Bytes(kCodeSize);
    FirmwareProgress counters;
};

}  // namespace

TEST_F(WriteBlockTest, FlagsPerSector) {
    struct Case {
        const char* name;
        bool type4;
        FlashTarget target;
        bool force, byteVerify, blockVerify;
        std::uint32_t start, end;
        std::vector<int> flags;
    };
    // Flags change at erase-block boundaries: hardware type 1 starts a new block every eight
    // sectors (16 and 24 get 0x0D, 23 and 31 get 7), type 2 every four (20 and 24 get 0x0C).
    const std::vector<Case> cases = {
        {"hardware type 1, forced", false, {1, 1, 0}, true, false, false, 16, 31,
         {0x0D, 5, 5, 5, 5, 5, 5, 7, 0x0D, 5, 5, 5, 5, 5, 5, 7}},
        {"hardware type 2 from mid-block", false, {2, 2, 0}, false, false, false, 18, 25,
         {4, 4, 0x0C, 4, 4, 4, 0x0C, 4}},
        {"type 4, block verify", true, {1, 0, 4}, false, false, true, 16, 23,
         {0x2C, 4, 4, 6, 0x0C, 4, 4, 0x16}},
        {"type 4, one sector, byte verify", true, {2, 0, 4}, false, true, false, 17, 17, {0x35}},
    };
    for (const Case& c : cases) {
        link.Type4Mode = c.type4;
        options.FirmwareByteVerify = c.byteVerify;
        options.FirmwareBlockVerify = c.blockVerify;
        target.frames.clear();
        EXPECT_TRUE(write(c.target, c.start, c.end, c.start * kSectorSize, c.force)) << c.name;
        EXPECT_EQ(sentFlags(), c.flags) << c.name;
    }
}

TEST_F(WriteBlockTest, SectorLayoutOfBothCommands) {
    ASSERT_TRUE(write({1, 1, 0}, 16, 17, 0, false));
    ASSERT_EQ(target.frames.size(), 2u);
    const HostFrame& first = target.frames[0];
    EXPECT_EQ(first.code, 30);
    // flags, block 16 / 8, address 4096 (LE), 64 words, then the sector from offset 0
    EXPECT_EQ(Bytes(first.payload.begin(), first.payload.begin() + 6), (Bytes{0x0C, 2, 0x00, 0x10, 0x00, 64}));
    EXPECT_EQ(Bytes(first.payload.begin() + 6, first.payload.end()), Bytes(code.begin(), code.begin() + 256));
    EXPECT_EQ(target.frames[1].payload[3], 0x11);  // next address 4352, next 256 buffer bytes
    EXPECT_EQ(Bytes(target.frames[1].payload.begin() + 6, target.frames[1].payload.end()),
              Bytes(code.begin() + 256, code.begin() + 512));

    link.Type4Mode = true;
    target.frames.clear();
    // Sector 1024 with four sectors per block is block 256, sent as the two little-endian bytes
    // 0x00 0x01, followed by address 1024 * 256 = 0x040000 as 0x00 0x00 0x04.
    ASSERT_TRUE(write({1, 0, 4}, 1024, 1024, 4096, false));
    const HostFrame& type4 = target.frames[0];
    EXPECT_EQ(type4.code, 32);
    EXPECT_EQ(Bytes(type4.payload.begin(), type4.payload.begin() + 7), (Bytes{0x3C, 0, 1, 0x00, 0x00, 0x04, 64}));
    EXPECT_EQ(type4.payload.size(), 7u + 256);
}

TEST_F(WriteBlockTest, TrailingFFBytesAreNotSent) {
    struct Case {
        const char* name;
        std::uint32_t sector;  // hardware type 1: sector 16 starts an erase block, 17 does not
        std::size_t dataBytes;
        bool byteVerify;
        std::vector<int> flags;  // empty: nothing sent
        int words;
    };
    // Trailing 0xFF bytes are cut off the payload and the word count rounds the rest up to 4-byte
    // words, so 5 bytes give 2; with byte verify the count stays 64 while the payload still
    // carries only the data bytes. A sector of only 0xFF outside an erase-block start sends
    // nothing but still counts as written.
    const std::vector<Case> cases = {
        {"all 0xFF, write only", 17, 0, false, {}, 0},
        {"all 0xFF, erase", 16, 0, false, {0x08}, 0},
        {"all 0xFF, erase and byte verify", 16, 0, true, {0x09}, 64},
        {"5 bytes", 17, 5, false, {0x04}, 2},
        {"5 bytes, byte verify", 17, 5, true, {0x05}, 64},
        {"full sector", 17, 256, false, {0x04}, 64},
    };
    for (const Case& c : cases) {
        std::fill(code.begin(), code.end(), 0xFF);
        std::fill(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(c.dataBytes), 0x11);
        options.FirmwareByteVerify = c.byteVerify;
        target.frames.clear();
        counters = {};
        EXPECT_TRUE(write({1, 1, 0}, c.sector, c.sector, 0, false)) << c.name;
        EXPECT_EQ(counters.written, 1u) << c.name;
        EXPECT_EQ(sentFlags(), c.flags) << c.name;
        if (target.frames.empty()) continue;
        EXPECT_EQ(target.frames[0].payload[5], c.words) << c.name;
        EXPECT_EQ(target.frames[0].payload.size(), 6 + c.dataBytes) << c.name;
    }
}

TEST_F(WriteBlockTest, RefusedBeforeAnyFrame) {
    const auto box = [](const std::string& what) {
        return "Kelm Tarrock: Operation failed!\nTarget contains an unsupported " + what +
               ".\nContact your Hedvik representative for an updated version\nof the Kelm Tarrock software.";
    };
    struct Case {
        const char* name;
        bool type4;
        FlashTarget target;
        std::uint32_t start, end, offset;
        std::string line;
        std::vector<std::string> boxes;
    };
    // The buffer checks use the whole range: sectors 16 to 2048 from offset 4096 need 2033 * 256 +
    // 4096 = 524544 bytes, past the 524288 in the buffer, and 16 to 17 from 0x7FF00 need 524544
    // too.
    const std::vector<Case> cases = {
        {"flash type 3", false, {3, 1, 0}, 16, 31, 0, "Target contains unsupported flash type code:3",
         {box("flash type code")}},
        {"hardware type 3", false, {1, 3, 0}, 16, 31, 0, "Target contains unsupported hardware type code:3",
         {box("hardware type code")}},
        {"type 4, 0 sectors per block", true, {1, 0, 0}, 16, 31, 0,
         "Target reports 0 flash sectors per block. Flash write cancelled.", {}},
        {"end beyond the buffer", false, {1, 1, 0}, 16, 2048, 4096,
         "Flash sectors 16 to 2048 at buffer offset 4096 lie outside the code buffer. Flash write cancelled.", {}},
        {"end before start", false, {1, 1, 0}, 31, 16, 0,
         "Flash sectors 31 to 16 at buffer offset 0 lie outside the code buffer. Flash write cancelled.", {}},
        {"buffer range beyond the end", false, {1, 1, 0}, 16, 17, 0x7FF00,
         "Flash sectors 16 to 17 at buffer offset 524032 lie outside the code buffer. Flash write cancelled.", {}},
    };
    for (const Case& c : cases) {
        link.Type4Mode = c.type4;
        boxes.shown.clear();
        EXPECT_FALSE(write(c.target, c.start, c.end, c.offset, false)) << c.name;
        EXPECT_EQ(memo.lines.back(), c.line) << c.name;
        EXPECT_EQ(boxes.shown, c.boxes) << c.name;
    }
    EXPECT_TRUE(target.frames.empty());
}

TEST_F(WriteBlockTest, ProgressIsShownBeforeEachSector) {
    std::vector<int> shown;
    target.fallback->then = [&] { shown.push_back(progress.WriteFirmwareProgress); };
    // With counters {10, 20}, the shown values 50, 55, 60, 65 equal 10/20, 11/20, 12/20 and 13/20
    // as percentages, and four sectors leave written at 14.
    counters = {10, 20};
    ASSERT_TRUE(write({1, 1, 0}, 16, 19, 0, false));
    EXPECT_EQ(shown, (std::vector<int>{50, 55, 60, 65}));
    EXPECT_EQ(counters.written, 14u);
}

TEST_F(WriteBlockTest, TargetErrorStopsTheLoop) {
    // The reply payload reads as error code 26, info 3, address bytes 0x00 0x10 0x20 printed as
    // 0x001020, then the byte read and the byte written.
    target.fallback = respond(0xF3, {26, 3, 0x00, 0x10, 0x20, 0xAA, 0x55});
    EXPECT_FALSE(write({1, 1, 0}, 16, 31, 0, false));
    EXPECT_EQ(target.frames.size(), 1u);
    EXPECT_EQ(lastLines(2), (std::vector<std::string>{"Flash write failed. BIOS reports error code: 26 and error info: 3",
                                                      "First err at adress: 0x001020 data read: 0xAA data written: 0x55"}));
}

TEST_F(WriteBlockTest, StopEndsTheLoopWithFailureAfterTheSectorInProgress) {
    target.fallback->then = [&] {
        // RunFlag is cleared as the second sector is acknowledged; that sector completes, no third
        // frame is sent, and the call returns false.
        if (target.frames.size() == 2) RunFlag = false;
    };
    EXPECT_FALSE(write({1, 1, 0}, 16, 31, 0, false));
    EXPECT_EQ(target.frames.size(), 2u);
}
