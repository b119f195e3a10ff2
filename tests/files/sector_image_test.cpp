/*
 * Checks WriteSectorImageFile, which reads a hex or S19 firmware file, stores a 16-bit checksum in
 * the image and writes a file of 128-byte sectors. That file is a header sector 0 followed by
 * scrambled data sectors. parse and SectorFile split the output again, read the header fields and
 * unscramble each data sector with its own seed, so tests can compare the result with the source
 * image. The SectorImage fixture writes sources into a temporary folder and calls the writer with
 * the context its Window base supplies; the tests then inspect its transcript, identity column and
 * message boxes. Cases cover standard and legacy mode, seeds, a stale stored checksum, the last
 * writable sector and refusals.
 */
#include "files/sector_image.h"

#include <gtest/gtest.h>

#include <numeric>

#include "base/format.h"
#include "files/firmware_image.h"
#include "link/scrambler.h"
#include "tests/files/fixtures.h"

using namespace tarrock;
using namespace tarrock::test;

namespace {

struct SectorFile {
    Bytes zero;                 // sector 0
    std::vector<Bytes> data;    // data sectors 1, 2, ... as stored
    // Header bytes 4 and 5, high byte first.
    std::uint32_t lastDataSector() const { return zero[4] << 8 | zero[5]; }
    std::uint8_t initialSeed() const { return zero[6]; }
    // Header bytes 7 to 10 read as one big-endian 32-bit value.
    std::uint32_t csum32() const {
        return std::uint32_t{zero[7]} << 24 | std::uint32_t{zero[8]} << 16 | std::uint32_t{zero[9]} << 8 | zero[10];
    }
    // Data sectors unscrambled with the seeds the format gives them.
    Bytes image() const {
        Bytes out;
        for (std::size_t n = 0; n < data.size(); ++n) {
            Bytes sector = data[n];
            // Data sector n uses seed n + initialSeed, truncated to 8 bits, with 0 replaced by 1:
            // for seed 0x40, sector 3 gets 0x43, while a sum of exactly 256 wraps to 0 and becomes
            // 1.
            const auto seed = static_cast<std::uint8_t>(n + initialSeed());
            ScrambleBytes(5, seed == 0 ? 1 : seed, sector);
            out.insert(out.end(), sector.begin(), sector.end());
        }
        return out;
    }
};

// Expects a file made of whole 128-byte sectors: the first is the header, and each further 128
// bytes is one data sector.
SectorFile parse(const Bytes& file) {
    SectorFile f;
    f.zero.assign(file.begin(), file.begin() + 128);
    for (std::size_t at = 128; at < file.size(); at += 128) f.data.emplace_back(file.begin() + at, file.begin() + at + 128);
    return f;
}

// Old-style identity info with bios type 0x0B0A and the given hardware type, plus a pattern at
// 0x1100–0x13FF whose last byte, 5119, is the last non-FF byte the writer reports.
Bytes oldStyleImage(std::uint16_t hardwareType) {
    Bytes image = blankImage();
    putOldStyleInfo(image, {.biosType = 0x0B0A, .hardwareType = hardwareType});
    putPattern(image, 0x1100, 0x1400);
    return image;
}

// Adds each byte plus one over the first size bytes, wrapping modulo 2^32: bytes 0xFF and 0x00
// give 0x100 + 0x01 = 0x101.
std::uint32_t referenceCsum32(const Bytes& image, std::uint32_t size) {
    return std::accumulate(image.begin(), image.begin() + size, std::uint32_t{0},
                           [](std::uint32_t s, std::uint8_t b) { return s + b + 1; });
}

struct SectorImage : ::testing::Test, Window {
    TempDir dir;
    // A name containing ".s19" gets S1 record text; any other name gets Intel hex.
    std::string source(const Bytes& image, const std::string& name = "app.hex") {
        writeFile(dir.path() / name, name.find(".s19") != std::string::npos ? sRecordText(image, 1, 0x10000)
                                                                            : intelHexText(image));
        return dir.file(name);
    }
    // Writes next to the source, with an extension set by mode: app.sfb for standard and app.sfl
    // for legacy, as the tests read them back.
    bool create(const std::string& name, SectorImageMode mode, std::uint8_t seed = 0x40) {
        return WriteSectorImageFile(context(), image, name, mode, seed);
    }
    SectorFile output(const std::string& name) { return parse(readFile(dir.path() / name)); }
};

TEST_F(SectorImage, StandardModeFileOfA512SectorImage) {
    const Bytes source = oldStyleImage(0x0102);  // 512 flash sectors: 0x20000 bytes
    const std::string name = this->source(source);
    Bytes expected = source;
    const std::uint16_t checksum = info::addChecksum(expected, 0x20000);

    // A first run with its own FirmwareImage, only to capture message levels; create below writes
    // the file again.
    const auto transcript = linesWithLevels([&](Transcript& t) {
        FirmwareImage work;
        EXPECT_TRUE(WriteSectorImageFile({t, options, fromFile, boxes}, work, name, SectorImageMode::Standard, 0x40));
    });
    std::vector<Line> levelZero;
    // Only level-zero lines are compared, which leaves the detail levels out of the check.
    for (const Line& l : transcript)
        if (l.level == 0) levelZero.push_back(l);
    EXPECT_EQ(levelZero, (std::vector<Line>{
                             {0, ""},
                             {0, "Creating standard mode SFB file..."},
                             {0, "Using maximum code buffer size: 0x00020000"},
                             {0, "Adding csum16: " + std::to_string(checksum) + " to SFB file."},
                             {0, "Last non-FF byte in code buffer at adress: 5119"},
                             {0, "Calculated csum32: " + std::to_string(referenceCsum32(expected, 0x20000))},
                             {0, "Last data sector: 40"},
                             {0, "Encrypting firmware contents."},
                             {0, "Initial seed: 64"},
                             {0, "Creating binary SFB file: " + dir.file("app.sfb")},
                             {0, "SFB file creation completed successfully."},
                         }));

    ASSERT_TRUE(create(name, SectorImageMode::Standard, 0x40));
    const SectorFile file = output("app.sfb");
    EXPECT_EQ(file.data.size(), 1023u) << "the last 128 bytes are never written";
    EXPECT_EQ(Bytes(file.zero.begin(), file.zero.begin() + 4), (Bytes{0x98, 0x04, 0x12, 0x96}));
    // Byte 5119 sits in 128-byte chunk 5119 / 128 = 39, which is data sector 40 because data
    // sectors are numbered from 1.
    EXPECT_EQ(file.lastDataSector(), 40u);
    EXPECT_EQ(file.initialSeed(), 0x40);
    EXPECT_EQ(file.csum32(), referenceCsum32(expected, 0x20000));
    // Hardware type 0x0102 and bios type 0x0B0A, each stored low byte first.
    EXPECT_EQ(Bytes(file.zero.begin() + 32, file.zero.begin() + 36), (Bytes{0x02, 0x01, 0x0A, 0x0B}));
    // Sampled header bytes outside the used fields stay 0xFF.
    for (int i : {11, 31, 36, 127}) EXPECT_EQ(file.zero[i], 0xFF) << i;
    // The checksum is added before scrambling, so the unscrambled data equals expected, minus its
    // last 128 bytes.
    EXPECT_EQ(file.image(), Bytes(expected.begin(), expected.begin() + 0x20000 - 128));
    EXPECT_EQ(fromFile.FBVer, "1.2.3");
    // "2826" is the bios type 0x0B0A in decimal.
    EXPECT_EQ(fromFile.FBType, "2826");
    // The blank source held no checksum, so none is reported as stored.
    EXPECT_EQ(fromFile.StoredCsum, "Not stored");
    EXPECT_EQ(fromFile.CalcCsum, hex(checksum, 4));
}

TEST_F(SectorImage, LegacyModeChecksumsLeaveOutTheLastSector) {
    const Bytes source = oldStyleImage(2);  // 240 flash sectors: 0xF000 bytes
    const std::string name = this->source(source, "app.s19");
    ASSERT_TRUE(create(name, SectorImageMode::Standard));
    ASSERT_TRUE(create(name, SectorImageMode::Legacy));
    const SectorFile sfb = output("app.sfb"), sfl = output("app.sfl");
    // 0xF000 / 128 = 480 sectors, less the last one, gives 479 data sectors in either mode.
    EXPECT_EQ(sfb.data.size(), 479u);
    EXPECT_EQ(sfl.data.size(), 479u);
    EXPECT_EQ(sfb.lastDataSector(), sfl.lastDataSector());

    Bytes standard = source, legacy = source;
    info::addChecksum(standard, 0xF000);
    // Legacy mode checksums only the first 0xF000 - 128 bytes, so both its stored csum16 and its
    // csum32 differ from standard mode.
    info::addChecksum(legacy, 0xF000 - 128);
    EXPECT_NE(info::storedChecksum(standard), info::storedChecksum(legacy));
    EXPECT_EQ(sfb.csum32(), referenceCsum32(standard, 0xF000));
    EXPECT_EQ(sfl.csum32(), referenceCsum32(legacy, 0xF000 - 128));
    EXPECT_EQ(sfl.image(), Bytes(legacy.begin(), legacy.begin() + 0xF000 - 128));
    EXPECT_TRUE(memo.contains("Creating legacy mode SFL file..."));
    EXPECT_TRUE(memo.contains("Adding csum16: " + std::to_string(info::storedChecksum(legacy)) + " to SFL file."));
    EXPECT_EQ(memo.lines.back(), "SFL file creation completed successfully.");
}

TEST_F(SectorImage, ASeedOfZeroBecomesOneAndOnlyTheSeedsDifferBetweenRuns) {
    const std::string name = source(oldStyleImage(2));
    ASSERT_TRUE(create(name, SectorImageMode::Standard, 255));
    const SectorFile first = output("app.sfb");
    ASSERT_TRUE(create(name, SectorImageMode::Standard, 17));
    const SectorFile second = output("app.sfb");

    Bytes sector = first.data[1];  // offset 128: (1 + 255) & 0xFF = 0, so seed 1
    ScrambleBytes(5, 1, sector);
    EXPECT_EQ(sector, Bytes(128, 0xFF));
    // The contents match after unscrambling while the stored bytes differ; the header checksum and
    // last sector do not depend on the seed.
    EXPECT_EQ(first.image(), second.image());
    EXPECT_NE(first.data, second.data);
    EXPECT_EQ(first.csum32(), second.csum32());
    EXPECT_EQ(first.lastDataSector(), second.lastDataSector());
}

TEST_F(SectorImage, AStaleStoredChecksumIsReplaced) {
    Bytes stale = oldStyleImage(2);
    // Stores a correct checksum, then flips one pattern bit so the stored value goes stale.
    info::addChecksum(stale, 0xF000);
    const std::string old = hex(info::storedChecksum(stale), 4);
    stale[0x1200] ^= 0x10;
    ASSERT_TRUE(create(source(stale), SectorImageMode::Standard));
    EXPECT_TRUE(memo.contains("Checksum already stored in hex file, recalculating for consistency."));
    // The stale value is reported as stored and the new one as calculated.
    EXPECT_EQ(fromFile.StoredCsum, old);
    Bytes expected = stale;
    EXPECT_EQ(fromFile.CalcCsum, hex(info::addChecksum(expected, 0xF000), 4));
    EXPECT_EQ(output("app.sfb").image(), Bytes(expected.begin(), expected.begin() + 0xF000 - 128));
}

// Data the file cannot carry is refused: beyond sector 1023 of the external flash,
// or in the image's last 128 bytes, which no data sector holds.
TEST_F(SectorImage, DataBeyondTheLastWrittenSectorIsRefused) {
    struct Case {
        std::uint16_t hardwareType;
        std::uint32_t lastByte;
        bool accepted;
        const char* lastDataSector;
    };
    for (const Case& c : {Case{0x0102, 0x1FF7F, true, "1023"}, Case{0x0102, 0x1FF80, false, "1024"},
                          Case{2, 0xEF7F, true, "479"}, Case{2, 0xEF80, false, "480"}}) {
        // A fresh Window per case keeps each run's transcript and image apart.
        Window w;
        Bytes image = oldStyleImage(c.hardwareType);
        // A zero byte above the pattern's end becomes the last non-FF byte: 0x1FF7F / 128 = 1022
        // gives sector 1023, the last one written, while 0x1FF80 gives 1024.
        image[c.lastByte] = 0x00;
        writeFile(dir.path() / "edge.hex", intelHexText(image));
        // Removes the previous case's output, so the existence check sees only this run.
        std::filesystem::remove(dir.path() / "edge.sfl");
        EXPECT_EQ(WriteSectorImageFile(w.context(), w.image, dir.file("edge.hex"), SectorImageMode::Legacy, 9),
                  c.accepted) << hex(c.lastByte, 8);
        // The last data sector is reported whether or not the file is then refused.
        EXPECT_TRUE(w.memo.contains(std::string("Last data sector: ") + c.lastDataSector));
        EXPECT_EQ(std::filesystem::exists(dir.path() / "edge.sfl"), c.accepted);
        if (!c.accepted) {
            const std::vector<std::string> tail(w.memo.lines.end() - 2, w.memo.lines.end());
            EXPECT_EQ(tail, (std::vector<std::string>{
                                "Error - File contains data beyond last available sector in the flash memory.",
                                "File size must be reduced to be able to fit all data in the external flash."}));
        }
    }
}

TEST_F(SectorImage, Refusals) {
    const std::string kRefused = "Error: Incorrect file selected. Must be a hex, s19 or bnk file!";
    // An S2 file named ".s28" is refused by its name.
    writeFile(dir.path() / "app.s28", sRecordText(oldStyleImage(2), 2));
    EXPECT_FALSE(create(dir.file("app.s28"), SectorImageMode::Standard));
    EXPECT_EQ(memo.lines.back(), kRefused);

    Bytes newStyle = blankImage();
    putNewStyleInfo(newStyle);
    EXPECT_FALSE(create(source(newStyle), SectorImageMode::Standard));
    EXPECT_EQ(memo.lines.back(),
              "No hardware type and Flash BIOS core information exists in file. You need a newer firmware file. "
              "Operation failed.");
    EXPECT_EQ(fromFile.FBVer, "Not valid");
    EXPECT_EQ(fromFile.FBType, "Not valid");

    // Hardware type 3 is neither of the two types accepted in the tests above.
    EXPECT_FALSE(create(source(oldStyleImage(3)), SectorImageMode::Legacy));
    const std::vector<std::string> tail(memo.lines.end() - 2, memo.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "File contains unsupported hardware type code:3",
                        "Contact your Hedvik representative for an updated version of the Kelm Tarrock software."}));
    // The refusals go only to the transcript; no message box is shown.
    EXPECT_TRUE(boxes.shown.empty());

    EXPECT_FALSE(create(dir.file("missing.bnk"), SectorImageMode::Legacy));
    EXPECT_EQ(memo.lines.back(), "Error reading firmware file: " + dir.file("missing.bnk"));
    // No refusal leaves an output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "app.sfb"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "app.sfl"));
}

}  // namespace
