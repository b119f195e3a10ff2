// Differential tests against an independent implementation of the text formats:
// Debian's srecord (srec_cat) writes random images as Intel HEX and S-records, and
// our reader must load exactly the bytes it was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "files/firmware_image.h"
#include "files/hex_reader.h"
#include "files/sf2.h"
#include "tests/files/fixtures.h"

using namespace tarrock;
using namespace tarrock::test;

namespace {

bool haveSrecCat() { return std::system("command -v srec_cat >/dev/null 2>&1") == 0; }

void srecCat(const std::string& arguments) {
    const std::string command = "srec_cat " + arguments + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Random bytes with runs of 0xFF in them, so that holes appear once srec_cat drops
// the runs.
Bytes randomBody(std::mt19937& random, std::size_t size) {
    Bytes body(size);
    std::uniform_int_distribution<int> byte(0, 255), run(0, 40);
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = static_cast<std::uint8_t>(byte(random));
        if (run(random) == 0)
            for (int n = run(random); n > 0 && i + 1 < size; --n) body[++i] = 0xFF;
    }
    return body;
}

struct Variant {
    const char* name;
    const char* output;       // srec_cat output format arguments
    std::uint32_t maxEnd;     // highest address + 1 the format can carry
    const char* extension;
};

class SrecordPeer : public ::testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        if (!haveSrecCat()) GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
    }
    TempDir dir;
};

TEST_P(SrecordPeer, RandomImagesLoadToTheSameBytes) {
    const Variant& v = GetParam();
    std::mt19937 random(20240611);
    for (int round = 0; round < 4; ++round) {
        std::uniform_int_distribution<std::uint32_t> sizes(1, v.maxEnd / 2);
        const std::uint32_t size = round == 0 ? v.maxEnd : sizes(random);
        const std::uint32_t offset = round == 0 ? 0 : std::uniform_int_distribution<std::uint32_t>(0, v.maxEnd - size)(random);
        const int blockSize = 8 << round;  // 8 to 64 data bytes per record
        const Bytes body = randomBody(random, size);
        writeFile(dir.path() / "in.bin", body);
        const std::string out = dir.file(std::string("out") + v.extension);
        srecCat(dir.file("in.bin") + " -binary -offset " + std::to_string(offset) + (round % 2 ? " -unfill 0xFF 4" : "") +
                " -o " + out + " " + v.output + " -Output_Block_Size " + std::to_string(blockSize) +
                " -execution-start-address=0");

        Bytes expected = blankImage();
        std::copy(body.begin(), body.end(), expected.begin() + offset);
        TranscriptLines memo(0);
        HexReader reader(memo.transcript);
        Bytes buffer(kCodeBufferSize, 0x00);
        std::uint32_t count = 0;
        ASSERT_TRUE(reader.ReadFirmwareFile(buffer, count, out)) << v.name << " round " << round;
        EXPECT_EQ(firstDifference(buffer, expected), -1) << v.name << " round " << round;
        if (round % 2 == 0) {
            EXPECT_EQ(count, size) << v.name << " round " << round;
        }
        EXPECT_TRUE(memo.problems().empty()) << v.name << " round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SrecordPeer,
                         ::testing::Values(Variant{"IntelHex", "-intel", kCodeBufferSize, ".hex"},
                                           Variant{"S19", "-motorola -address-length=2", 0x10000, ".s19"},
                                           Variant{"S28", "-motorola -address-length=3", kCodeBufferSize, ".s28"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The multi file checksum is the plain shift-register CRC-16 (0x1021, start 0, no
// augmentation), which srec_cat calls XMODEM without augmentation.
TEST(SrecordPeerCrc, MultiFileCrcMatchesSrecCat) {
    if (!haveSrecCat()) GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
    TempDir dir;
    std::mt19937 random(7);
    for (const std::size_t size : {std::size_t{1}, std::size_t{9}, std::size_t{1000}, std::size_t{0x20000}}) {
        Bytes data = randomBody(random, size);
        writeFile(dir.path() / "data.bin", data);
        srecCat(dir.file("data.bin") + " -binary -crc16-big-endian " + std::to_string(size) +
                " -xmodem -no-augment -crop " + std::to_string(size) + " " + std::to_string(size + 2) + " -offset -" +
                std::to_string(size) + " -o " + dir.file("crc.bin") + " -binary");
        const Bytes crc = readFile(dir.path() / "crc.bin");
        ASSERT_EQ(crc.size(), 2u);
        EXPECT_EQ(Sf2Crc16(data), crc[0] << 8 | crc[1]) << size;
    }
}

}  // namespace
