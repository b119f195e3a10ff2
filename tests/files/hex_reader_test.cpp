/*
 * Checks that HexReader turns Intel hex and Motorola S-record text into a code buffer. Each result
 * is read back from a transcript that records every message. readText runs one ReadFirmwareText
 * call on a fresh reader and gathers its flag, count, buffer and lines into a ReadResult. The
 * parameterized suites feed one malformed line each and compare the last transcript line, which
 * pins down which check wins when several apply: the address range wins over length and checksum,
 * and non-hex digits win over the checksum. The plain tests cover loading and message levels, end
 * records, unknown record types, bytes beyond the buffer, file-level failures through
 * ReadFirmwareFile, and the banked mapping that a .bnk file name selects.
 */
#include "files/hex_reader.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "tests/files/fixtures.h"

using namespace tarrock;
using namespace tarrock::test;

namespace {

// Everything one ReadFirmwareText call leaves behind: its result, the count it stored, the
// transcript lines and the buffer it wrote.
struct ReadResult {
    bool ok;
    std::uint32_t byteCount;  // 12345 when the reader left it untouched
    std::vector<std::string> lines;
    Bytes buffer;
};

ReadResult readText(std::string_view text, const std::string& name = "fw.hex") {
    TranscriptLines memo;
    HexReader reader(memo.transcript);
    // The buffer starts as zeros rather than 0xFF, so a test can tell the reader's own 0xFF fill
    // from untouched memory; the count starts at the 12345 sentinel.
    ReadResult r{false, 12345, {}, Bytes(kCodeBufferSize, 0)};
    r.ok = reader.ReadFirmwareText(r.buffer, r.byteCount, text, name);
    r.lines = memo.lines;
    return r;
}

// Ends every part with a newline, the last one included: lines({"a", "b"}) gives "a\nb\n".
std::string lines(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& p : parts) text += p + "\n";
    return text;
}

const Bytes kFour = {0x01, 0x02, 0x03, 0x04};
// An Intel end-of-file record: no data bytes, type 01, address 0.
const std::string kIntelEnd = ":00000001FF";
const std::string kGoodIntel = intelRecord(0, 0x0100, kFour);  // :0401000001020304F1

// Returns a copy with one character replaced. In kGoodIntel the colon is at 0, the byte count at
// 1–2, the address at 3–6, the type at 7–8, the four data bytes at 9–16 and the checksum at 17–18,
// which is how the cases below aim at a single field.
std::string withChar(std::string s, std::size_t at, char c) {
    s[at] = c;
    return s;
}

// ---- Line checks: each finding with its exact message; the first finding wins ----

struct LineCase {
    // Case label; once every non-alphanumeric character becomes '_', it is the test's name.
    const char* what;
    std::string text;
    std::string message;
};

class IntelLineCheck : public ::testing::TestWithParam<LineCase> {};

TEST_P(IntelLineCheck, RefusesTheLineWithItsMessage) {
    const ReadResult r = readText(GetParam().text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.byteCount, 12345u) << "the count is stored only on success";
    // ASSERT rather than EXPECT, so back() is never called on an empty vector.
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), GetParam().message);
}

// Extended linear address record (type 04) that sets the upper 16 address bits to 0x0007. In the
// case below, a data record at 0xFFF1 with 16 bytes then spans 0x7FFF1 to 0x7FFF1 + 15 = 0x80000,
// and that last address is the one reported as outside.
const std::string kBase70000 = intelRecord(0x04, 0, Bytes{0x00, 0x07});
const Bytes kSixteen(16, 0xAB);

// In the empty-record case the last address is 0 + 0 - 1, which wraps to 0xFFFFFFFF. A 255-byte
// record needs 11 + 510 = 521 characters, one more than the 520 its case name gives, so its line
// is refused as malformed.
INSTANTIATE_TEST_SUITE_P(
    Findings, IntelLineCheck,
    ::testing::Values(
        LineCase{"too short", lines({kGoodIntel, ":0000000", kIntelEnd}), "Bad length or contents of Intelhex line: 2."},
        LineCase{"no colon", lines({kGoodIntel, ";" + kGoodIntel.substr(1), kIntelEnd}),
                 "Bad length or contents of Intelhex line: 2."},
        LineCase{"length one too long", lines({kGoodIntel + "0", kIntelEnd}),
                 "Bad length or contents of Intelhex line: 1."},
        LineCase{"trailing blank", lines({kGoodIntel + " ", kIntelEnd}), "Bad length or contents of Intelhex line: 1."},
        LineCase{"count not hex", lines({withChar(kGoodIntel, 2, 'G'), kIntelEnd}),
                 "Intelhex line 1 contains non-hex digits."},
        LineCase{"data not hex", lines({withChar(kGoodIntel, 10, 'x'), kIntelEnd}),
                 "Intelhex line 1 contains non-hex digits."},
        LineCase{"checksum not hex", lines({withChar(kGoodIntel, 18, 'Z'), kIntelEnd}),
                 "Intelhex line 1 contains non-hex digits."},
        LineCase{"non-hex beats a wrong checksum", lines({withChar(withChar(kGoodIntel, 10, 'x'), 17, '0'), kIntelEnd}),
                 "Intelhex line 1 contains non-hex digits."},
        LineCase{"bad checksum", lines({withChar(kGoodIntel, 18, '2'), kIntelEnd}), "Bad CRC for Intelhex line: 1."},
        LineCase{"last byte outside", lines({kBase70000, intelRecord(0, 0xFFF1, kSixteen), kIntelEnd}),
                 "Adress 0x00080000 is outside valid adress area on Intelhex line: 2."},
        LineCase{"outside beats bad length and checksum",
                 lines({kBase70000, withChar(intelRecord(0, 0xFFF1, kSixteen), 12, 'x') + "00", kIntelEnd}),
                 "Adress 0x00080000 is outside valid adress area on Intelhex line: 2."},
        LineCase{"empty data record at 0 reaches below 0", lines({intelRecord(0, 0, {}), kIntelEnd}),
                 "Adress 0xFFFFFFFF is outside valid adress area on Intelhex line: 1."},
        LineCase{"a 255-byte record is split at 520 characters",
                 lines({kGoodIntel, intelRecord(0, 0x0200, Bytes(255, 0x11)), kIntelEnd}),
                 "Bad length or contents of Intelhex line: 2."}),
    [](const auto& info) {
        std::string n = info.param.what;
        // gtest parameter names allow only letters, digits and underscores, so every other
        // character becomes '_': "too short" turns into "too_short".
        for (char& c : n) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

const std::string kS9 = "S9030000FC";
// An S1 data record with the 16-bit address 0x0100 and the same four bytes as kGoodIntel.
const std::string kGoodS1 = sRecord(1, 0x0100, kFour);  // S10701000102030 4..

class MotorolaLineCheck : public ::testing::TestWithParam<LineCase> {};

TEST_P(MotorolaLineCheck, RefusesTheLineWithItsMessage) {
    const ReadResult r = readText(GetParam().text, "fw.s19");
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Findings, MotorolaLineCheck,
    ::testing::Values(
        LineCase{"too short", lines({kGoodS1, "S1030000", kS9}), "Bad length or contents of S-record linex: 2."},
        LineCase{"no S", lines({kGoodS1, "T" + kGoodS1.substr(1), kS9}), "Bad length or contents of S-record linex: 2."},
        LineCase{"length one too long", lines({kGoodS1 + "0", kS9}), "Bad length or contents of S-record linex: 1."},
        LineCase{"count not hex", lines({withChar(kGoodS1, 3, 'g'), kS9}), "S-record line 1 contains non-hex digits."},
        LineCase{"data not hex", lines({withChar(kGoodS1, 9, '.'), kS9}), "S-record line 1 contains non-hex digits."},
        LineCase{"checksum not hex", lines({withChar(kGoodS1, 15, 'Q'), kS9}), "S-record line 1 contains non-hex digits."},
        LineCase{"bad checksum", lines({withChar(kGoodS1, 15, kGoodS1[15] == '0' ? '1' : '0'), kS9}),
                 "Bad CRC for S-record line: 1."},
        LineCase{"S2 last byte outside", lines({sRecord(2, 0x7FFF1, kSixteen), "S804000000FB"}),
                 "Adress 0x00080000 is outside valid adress area on S-record line: 1."},
        LineCase{"outside beats bad length", lines({sRecord(2, 0x7FFF1, kSixteen) + "00", "S804000000FB"}),
                 "Adress 0x00080000 is outside valid adress area on S-record line: 1."},
        // A count too small for the address and checksum would leave a negative number
        // of data bytes; the line is refused as malformed instead.
        LineCase{"S2 count below 4", lines({"S2030000FC", "S804000000FB"}), "Bad length or contents of S-record linex: 1."},
        LineCase{"S1 count below 3", lines({"S1020000FD", kS9}), "Bad length or contents of S-record linex: 1."}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& c : n) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// ---- Loading ----

TEST(HexReader, IntelFileLoadsWithItsTranscriptAtTheRightLevels) {
    Bytes image = blankImage();
    putPattern(image, 0x0000, 0x0040);
    putPattern(image, 0x1FFF0, 0x20010, 7);  // crosses a 64 KB boundary
    const std::string text = intelHexText(image);
    // linesWithLevels runs the lambda on a transcript and returns each line with its level, so the
    // expected list pins down both text and level.
    const auto result = linesWithLevels([&](Transcript& t) {
        HexReader reader(t);
        Bytes buffer(kCodeBufferSize);
        std::uint32_t count = 0;
        // A failing ASSERT here leaves only the lambda; the comparison of the transcript below
        // still runs.
        ASSERT_TRUE(reader.ReadFirmwareText(buffer, count, text, "/fw/app.hex"));
        EXPECT_EQ(count, 0x60u);
        EXPECT_EQ(buffer, image);
    });
    // The last non-FF address, 0x0002000F, is the last byte of the second pattern, one below its
    // end of 0x20010.
    const std::vector<Line> expected = {
        {1, "Reading Intel hex file: /fw/app.hex"},
        {3, "Extended Linear Adress: 0x00010000 found at line: 5"},
        {3, "Extended Linear Adress: 0x00020000 found at line: 7"},
        {2, "Code bytes read from file: 96"},
        {2, "Last non FF code byte at adress: 0x0002000F"},
        {3, "Number of Extended Linear Adress records: 2"},
    };
    EXPECT_EQ(result, expected);
}

TEST(HexReader, SRecordFilesLoadS1AndS2AndIgnoreS0AndS5) {
    Bytes image = blankImage();
    putPattern(image, 0x0100, 0x0180);
    const ReadResult s19 = readText(sRecordText(image, 1, 0x10000), "fw.s19");
    EXPECT_TRUE(s19.ok);
    EXPECT_EQ(s19.byteCount, 0x80u);
    EXPECT_EQ(s19.buffer, image);

    // Adds 0x100 bytes at the top of the buffer, which need 24-bit S2 addresses; the count becomes
    // 0x80 + 0x100 = 384.
    putPattern(image, 0x7FF00, 0x80000);
    std::string text = sRecordText(image, 2);
    // Inserts an S5 record just before the S8 end record; the reader reports it as a bad type and
    // the load still succeeds.
    text.insert(text.rfind("S8"), sRecord(5, 0x10, {}) + "\n");
    const ReadResult s28 = readText(text, "fw.s28");
    EXPECT_TRUE(s28.ok);
    EXPECT_EQ(s28.buffer, image);
    const std::vector<std::string> tail(s28.lines.end() - 3, s28.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Bad S-record type line 26.", "Code bytes read from file: 384",
                                              "Last non FF code byte at adress: 0x0007FFFF"}));
}

TEST(HexReader, LowerCaseDigitsAndLowerCaseSAreAcceptedAndCrLfEndsALine) {
    std::string s1 = kGoodS1;
    s1[0] = 's';
    for (char& c : s1) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Lines end in "\r\n"; the data still lands, with its last byte 0x04 at 0x0103.
    const ReadResult r = readText(s1 + "\r\n" + kS9 + "\r\n", "fw.s19");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.buffer[0x0103], 0x04);

    std::string intel = kGoodIntel;
    for (char& c : intel) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The doubled "\r\n" leaves an empty line between the data and the end record.
    EXPECT_TRUE(readText(intel + "\r\n\r\n" + kIntelEnd + "\r\n").ok) << "empty lines are skipped";
}

TEST(HexReader, OnlyAnEndRecordSucceedsWithNothingRead) {
    const ReadResult r = readText(kIntelEnd + "\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.byteCount, 0u);
    EXPECT_EQ(r.buffer, blankImage()) << "the reader fills the whole buffer with 0xFF first";
    // With nothing loaded, the last non-FF address prints as 0xFFFFFFFF, and the lack of base
    // records gets its own line.
    EXPECT_EQ(r.lines, (std::vector<std::string>{"Reading Intel hex file: fw.hex", "Code bytes read from file: 0",
                                                 "Last non FF code byte at adress: 0xFFFFFFFF",
                                                 "No Extended Linear Adress info exists."}));
}

TEST(HexReader, AFileWithoutEndRecordFailsAfterStoringItsData) {
    // The S1 case has no newline at all, so its only line is also unterminated; its data at 0x0100
    // is stored before the missing end record fails the read.
    for (const auto& [text, name] : {std::pair{kGoodIntel + "\n", "fw.hex"}, std::pair{kGoodS1, "fw.s19"}}) {
        const ReadResult r = readText(text, name);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.lines.back(), "Error when reading input file.");
        EXPECT_EQ(r.buffer[0x0100], 0x01) << "the buffer stays as far as it was filled";
    }
}

TEST(HexReader, NothingBehindTheEndRecordIsRead) {
    // Reading stops at the end record, so the trailing "garbage" line never reaches the line
    // checks.
    EXPECT_TRUE(readText(lines({kGoodIntel, kIntelEnd, "garbage"})).ok);
    EXPECT_TRUE(readText(lines({kGoodS1, kS9, "garbage"}), "fw.s19").ok);
}

TEST(HexReader, ExtendedSegmentRecordsAreNotAppliedAndEndInAWarning) {
    // A type 02 record with segment 0x1000; the data record after it still lands at 0x0100.
    const std::string text = lines({intelRecord(0x02, 0, Bytes{0x10, 0x00}), kGoodIntel, kIntelEnd});
    const auto result = linesWithLevels([&](Transcript& t) {
        HexReader reader(t);
        Bytes buffer(kCodeBufferSize);
        std::uint32_t count = 0;
        EXPECT_TRUE(reader.ReadFirmwareText(buffer, count, text, "fw.hex"));
        EXPECT_EQ(buffer[0x0100], 0x01) << "loaded as if the segment were 0";
    });
    // The segment record is logged at level 0 when it is met, and the closing warning comes after
    // the byte count.
    const std::vector<Line> expected = {
        {1, "Reading Intel hex file: fw.hex"},
        {0, "Intel extended segment adress record at line 1."},
        {2, "Code bytes read from file: 4"},
        {2, "Last non FF code byte at adress: 0x00000103"},
        {0, "Warning: Extended Linear Adress records exists! Incorrect file format!!"},
    };
    EXPECT_EQ(result, expected);
}

TEST(HexReader, UnknownRecordTypesAreReportedAndSkipped) {
    // The type 05 record is reported as lines[1], right after the opening line, and skipped; the
    // data record after it still loads.
    const ReadResult intel = readText(lines({intelRecord(0x05, 0, kFour), kGoodIntel, kIntelEnd}));
    EXPECT_TRUE(intel.ok);
    EXPECT_EQ(intel.lines[1], "Bad inteltype line 1.");
    EXPECT_EQ(intel.buffer[0x0100], 0x01);

    // S3 data is never loaded, and an S7 record does not end the file.
    const ReadResult s3 = readText(lines({sRecord(3, 0x100, kFour), sRecord(7, 0, {})}), "fw.s37");
    // With no recognised end record, the read ends in the same error as a file cut short.
    EXPECT_FALSE(s3.ok);
    EXPECT_EQ(s3.lines, (std::vector<std::string>{"Reading Motorola S-record file: fw.s37", "Bad S-record type line 1.",
                                                  "Bad S-record type line 2.", "Error when reading input file."}));
    EXPECT_EQ(s3.buffer, blankImage());
}

TEST(HexReader, BytesBeyondTheBufferAreReportedOneByOneAndCounted) {
    // The last address wraps round to 7, inside the buffer, so the line passes its
    // check; the eight bytes below 2^32 are outside.
    const std::string record = intelRecord(0, 0xFFF8, kSixteen);
    // The base record 0xFFFF puts the data record at 0xFFFFFFF8. Its sixteen bytes run to
    // 0xFFFFFFFF and then wrap to 0 through 7, so byteCount counts all 16 while only the 8 that
    // wrapped are stored.
    const ReadResult r = readText(lines({intelRecord(0x04, 0, Bytes{0xFF, 0xFF}), record, kIntelEnd}));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.byteCount, 16u);
    EXPECT_EQ(r.buffer[0], 0xAB);
    EXPECT_EQ(r.buffer[7], 0xAB);
    // One error line per out-of-range byte, each quoting the whole record.
    EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(),
                         "Error, adress exceeds maximum code buffer space. Intel hex string is:" + record), 8);
    EXPECT_EQ(r.lines[3], "Targeted adress is:0xFFFFFFF8");
}

TEST(HexReader, AHugeFileIsRefusedBeforeItIsRead) {
    TempDir dir;
    TranscriptLines memo;
    const std::filesystem::path huge = dir.path() / "huge.hex";
    // A valid end record goes first, so only the size can make the read fail.
    writeFile(huge, ":00000001FF\n");
    // Just over 4 GB, sparse: a size a 32-bit count would wrap to 1, and nothing to
    // read in time. Not larger: the Windows C runtime refuses to grow a file beyond
    // the disk's free space, sparse or not.
    std::filesystem::resize_file(huge, (std::uintmax_t{1} << 32) + 1);
    Bytes buffer(kCodeBufferSize);
    std::uint32_t count = 7;
    EXPECT_FALSE(HexReader(memo.transcript).ReadFirmwareFile(buffer, count, huge.string()));
    EXPECT_EQ(memo.lines.back(), "Error: File too large: " + huge.string() + " (more than 67108864 bytes)");
    // The count keeps its 7, as it does on every other failure.
    EXPECT_EQ(count, 7u);
}

TEST(HexReader, FileLevelFailures) {
    TempDir dir;
    TranscriptLines memo;
    // One reader serves every call below. The count stays 7 through each failure and becomes 4
    // only on the good file.
    HexReader reader(memo.transcript);
    Bytes buffer(kCodeBufferSize);
    std::uint32_t count = 7;

    EXPECT_FALSE(reader.ReadFirmwareFile(buffer, count, dir.file("missing.hex")));
    EXPECT_EQ(memo.lines.back(), "Error, could not open firmware file: " + dir.file("missing.hex"));

    writeFile(dir.path() / "empty.hex", "");
    // An empty file opens but then fails to read, which gives a different message from a missing
    // file.
    EXPECT_FALSE(reader.ReadFirmwareFile(buffer, count, dir.file("empty.hex")));
    EXPECT_EQ(memo.lines.back(), "Error, could not read from firmware file: " + dir.file("empty.hex"));

    std::filesystem::create_directory(dir.path() / "folder.hex");
    // A folder fails at the open step with the same message as a missing file.
    EXPECT_FALSE(reader.ReadFirmwareFile(buffer, count, dir.file("folder.hex")));
    EXPECT_EQ(memo.lines.back(), "Error, could not open firmware file: " + dir.file("folder.hex"));

    // The literal is split because a hex escape takes every following hex digit: "\x7FELF" would
    // pull the E into the escape.
    writeFile(dir.path() / "bin.hex", "\x7F" "ELF");
    EXPECT_FALSE(reader.ReadFirmwareFile(buffer, count, dir.file("bin.hex")));
    EXPECT_EQ(memo.lines.back(), "Unknown format or bad contents in firmware file: " + dir.file("bin.hex"));
    EXPECT_EQ(count, 7u);

    writeFile(dir.path() / "good.hex", lines({kGoodIntel, kIntelEnd}));
    EXPECT_TRUE(reader.ReadFirmwareFile(buffer, count, dir.file("good.hex")));
    EXPECT_EQ(count, 4u);
}

// ---- Banked code ----

TEST(HexReader, BankedMappingFollowsTheFileName) {
    struct Case {
        const char* name;
        bool banked;
    };
    // ".bnk" is matched without regard to case and anywhere in the file name, as "fw.bnk.hex"
    // shows, but a ".bnk" folder on the path does not count.
    for (const Case& c : {Case{"fw.bnk", true}, Case{"FW.BNK", true}, Case{"fw.bnk.hex", true},
                          Case{"/v2.bnk/fw.hex", false}, Case{"fw.Bnk", true}, Case{"fw.hex", false}}) {
        TranscriptLines memo;
        HexReader reader(memo.transcript);
        Bytes buffer(kCodeBufferSize);
        std::uint32_t count = 0;
        // An end record alone is enough for the read to succeed and to set the mode.
        ASSERT_TRUE(reader.ReadFirmwareText(buffer, count, kIntelEnd, c.name));
        EXPECT_EQ(memo.contains("File has .bnk extension, assuming banked code."), c.banked) << c.name;
        // In banked mode 0x18123 maps to 0xC123; otherwise the address comes back unchanged.
        EXPECT_EQ(reader.MapBankedAddress(0x18123), c.banked ? 0xC123u : 0x18123u) << c.name;
    }
}

TEST(HexReader, BankedAddressExamples) {
    TranscriptLines memo;
    HexReader reader(memo.transcript);
    Bytes buffer(kCodeBufferSize);
    std::uint32_t count = 0;
    ASSERT_TRUE(reader.ReadFirmwareText(buffer, count, kIntelEnd, "fw.bnk"));
    // 0x7FFF comes back unchanged, and 0x1DFFFF lands on 0x7FFFF, the top of the 0x80000-byte
    // buffer that the outside-address cases imply.
    for (const auto& [address, index] : {std::pair{0x18123u, 0xC123u}, std::pair{0x28000u, 0x10000u},
                                         std::pair{0xC000u, 0x8000u}, std::pair{0x7FFFu, 0x7FFFu},
                                         std::pair{0x1DFFFFu, 0x7FFFFu}})
        EXPECT_EQ(reader.MapBankedAddress(address), index) << hex(address, 8);
}

TEST(HexReader, BankedDataLandsInItsBank) {
    // The first record, at 0xC000, lands at index 0x8000. After the base record 0x10000, the
    // second record's address is 0x18000, which lands at index 0xC000, so its last byte sits at
    // 0xC003.
    const std::string text = lines({intelRecord(0, 0xC000, kFour), intelRecord(0x04, 0, Bytes{0x00, 0x01}),
                                    intelRecord(0, 0x8000, kFour), kIntelEnd});
    const ReadResult r = readText(text, "fw.bnk");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.buffer[0x8000], 0x01);  // 0xC000
    EXPECT_EQ(r.buffer[0xC003], 0x04);  // 0x18000
    // Only the eight written bytes differ from 0xFF, so nothing else in the buffer was touched.
    EXPECT_EQ(std::count(r.buffer.begin(), r.buffer.end(), 0xFF), static_cast<long>(kCodeBufferSize) - 8);
}

}  // namespace
