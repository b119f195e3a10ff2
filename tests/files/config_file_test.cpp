/*
 * Tests ReadConfigFile, WriteConfigFile and CanCreateConfigFile against real files in a temporary
 * folder owned by this process. The fixture writes input files with put and reads written files
 * back with slurp. readText runs a hex-text read and trims the image to the byte count taken from
 * the last transcript line. Before each read the image is refilled with 0xEE, so bytes the reader
 * did not store stand out. The cases cover hex parsing, error lines, the image-size limit, level-4
 * tracing, unreadable or uncreatable targets, and a write that fails part-way.
 */
#include "files/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/platform.h"
#include "base/session_options.h"
#include "tests/files/transcript_lines.h"
#include "tests/platform/test_platform.h"

using namespace tarrock;
using namespace tarrock::test;
namespace fs = std::filesystem;

namespace {

struct ConfigFiles : ::testing::Test {
    // The folder name carries the process id, so test processes running at the same time neither
    // share nor remove each other's files.
    fs::path dir = fs::temp_directory_path() / ("tarrock-config-" + std::to_string(currentProcessId()));
    // The transcript starts at level 2; TracesEveryByteAtLevelFour raises it with setLevel(4) to
    // get one line per byte.
    TranscriptLines log{2};
    SessionOptions options;
    // 64 bytes of 0xEE serve as filler, so after a read any byte still holding the filler was most
    // likely not written by the reader.
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(64, 0xEE);

    ConfigFiles() { fs::create_directories(dir); }
    ~ConfigFiles() override {
        // Owner permissions are restored first because ReadOnlyFolderKeepsTheOldFile makes the
        // folder read-only, which would stop remove_all from deleting its contents.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }

    std::string put(const std::string& name, const std::string& contents) {
        const fs::path p = dir / name;
        // The temporary ofstream is flushed and closed at the end of this statement, so the file
        // is complete before the path is returned.
        std::ofstream(p, std::ios::binary) << contents;
        return p.string();
    }
    static std::string slurp(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        // The whole stream buffer is copied; a file that cannot be opened gives an empty string.
        s << in.rdbuf();
        return s.str();
    }
    // Reads `contents` as hex text into `image`; the bytes stored, or nothing.
    std::optional<std::vector<std::uint8_t>> readText(const std::string& contents) {
        // The refill keeps bytes from the previous case from looking like bytes read now.
        std::fill(image.begin(), image.end(), 0xEE);
        // Clearing the lines makes back() below refer to a line written by this read.
        log.lines.clear();
        const std::string name = put("in.cfg", contents);
        if (!ReadConfigFile(log.transcript, options, name, image)) return std::nullopt;
        // The count is the text after ": " in the last line, so "Number of config bytes read: 3"
        // gives 3; this needs a successful read to end with that line.
        const std::string count = log.lines.back().substr(log.lines.back().find(": ") + 2);
        // Only the first count bytes are returned, so the trailing 0xEE filler takes no part in
        // the comparison.
        return std::vector<std::uint8_t>(image.begin(), image.begin() + std::stoi(count));
    }
};

using Bytes = std::vector<std::uint8_t>;

}  // namespace

// Blanks, tabs and line ends are skipped even between the two digits of one byte, and digits of
// either case are accepted. A lone final digit is dropped, so "1234 5" gives 0x12 0x34.
TEST_F(ConfigFiles, HexTextDigitsAndBlanks) {
    struct Case {
        const char* name;
        std::string text;
        Bytes bytes;
    };
    const Case cases[] = {
        {"blanks anywhere, even inside a byte", std::string("01 02\r\n0 3"), {0x01, 0x02, 0x03}},
        {"lower case", "ab", {0xAB}},
        {"tabs and line ends", "\tF\n0\r\n\n7f  ", {0xF0, 0x7F}},
        {"odd digit count drops the last", "1234 5", {0x12, 0x34}},
        {"empty file", "", {}},
        {"as written: 16 per line", "000102030405060708090A0B0C0D0E0F\r\n10", Bytes{0, 1, 2,  3,  4,  5,  6,  7, 8,
                                                                                     9, 10, 11, 12, 13, 14, 15, 16}},
    };
    // ASSERT stops at the first rejected case, since dereferencing an empty optional below would
    // be undefined.
    for (const Case& c : cases) {
        const auto bytes = readText(c.text);
        ASSERT_TRUE(bytes) << c.name;
        EXPECT_EQ(*bytes, c.bytes) << c.name;
    }
}

TEST_F(ConfigFiles, InvalidCharacterNamesItsLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string name = (dir / "in.cfg").string();
    const Case cases[] = {
        {"0G", "Error: invalid character 'G' at line: 1 in config file: " + name},
        {"00\n11\r\n2g", "Error: invalid character 'G' at line: 3 in config file: " + name},
        {"00,11", "Error: invalid character ',' at line: 1 in config file: " + name},
        {"\n\n\n\n\n\n\n\n\n\n0x", "Error: invalid character 'X' at line: 11 in config file: " + name},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(readText(c.text)) << c.text;
        // The problem list must hold exactly this one error for the case.
        EXPECT_EQ(log.problems(), std::vector<std::string>{c.error});
    }
}

// The image size caps what is read in both formats; text after the third byte is never examined,
// so the non-hex words raise no error.
TEST_F(ConfigFiles, ReadsAtMostTheImageSize) {
    image.resize(3);
    EXPECT_EQ(*readText("0102030405 not even hex behind the limit"), (Bytes{1, 2, 3}));

    // In binary format the file bytes are stored as they are, and the fourth byte is dropped
    // because the image holds only three.
    options.ConfigBinaryFormat = true;
    const std::string name = put("in.bin", "\x09\x08\x07\x06");
    ASSERT_TRUE(ReadConfigFile(log.transcript, options, name, image));
    EXPECT_EQ(image, (Bytes{9, 8, 7}));
    EXPECT_TRUE(log.contains("Number of config bytes read: 3"));
}

// At level 4 each byte gets a line with its decimal address and value, placed between the opening
// line and the count line.
TEST_F(ConfigFiles, TracesEveryByteAtLevelFour) {
    log.setLevel(4);
    options.ConfigBinaryFormat = true;
    // The explicit length 2 keeps the leading zero byte from ending the string.
    const std::string name = put("in.bin", std::string("\x00\xFF", 2));
    ASSERT_TRUE(ReadConfigFile(log.transcript, options, name, image));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Reading binary config file:" + name, "Reading cfg adr:0 Dat:0",
                                                   "Reading cfg adr:1 Dat:255", "Number of config bytes read: 2"}));
}

// A folder and a missing path are both refused, in either format, with the same single "Could not
// open" line.
TEST_F(ConfigFiles, OnlyRegularFilesAreRead) {
    for (const bool binary : {false, true}) {
        options.ConfigBinaryFormat = binary;
        for (const fs::path& name : {dir, dir / "missing.cfg"}) {
            log.lines.clear();
            EXPECT_FALSE(ReadConfigFile(log.transcript, options, name.string(), image)) << name;
            EXPECT_EQ(log.lines, std::vector<std::string>{"Could not open config file: " + name.string()});
        }
    }
    // The filler is intact, so a failed open writes nothing into the image.
    EXPECT_EQ(image, Bytes(64, 0xEE));
}

// Hex text is written in upper case, 16 bytes per line: 20 bytes give 32 digits, "\r\n", then 8
// digits with no line end after the short last line.
TEST_F(ConfigFiles, HexTextWrittenSixteenBytesPerLine) {
    Bytes data(20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
    const std::string name = (dir / "out.cfg").string();
    ASSERT_TRUE(WriteConfigFile(log.transcript, options, name, data));
    EXPECT_EQ(slurp(name), "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF\r\nB0B1B2B3");

    data.resize(32);
    ASSERT_TRUE(WriteConfigFile(log.transcript, options, name, data));
    // 32 bytes give two full lines, and 68 = 2 * (32 + 2) shows that "\r\n" follows each full
    // line, the last one included.
    EXPECT_EQ(slurp(name).size(), 2 * (32 + 2));
}

TEST_F(ConfigFiles, BothFormatsReadBackWhatWasWritten) {
    Bytes data(4099);
    // 4099 is not a multiple of 16, so the text form ends with a short line.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 ^ i >> 5);
    for (const bool binary : {false, true}) {
        options.ConfigBinaryFormat = binary;
        const std::string name = (dir / "round.trip").string();
        ASSERT_TRUE(WriteConfigFile(log.transcript, options, name, data));
        if (binary) {
            // Only the binary file is compared byte for byte; the text form is checked by reading
            // it back.
            EXPECT_EQ(slurp(name), std::string(data.begin(), data.end()));
        }
        // A 64 KiB image filled with 0xEE lets the check below see that the read stops exactly at
        // the written length.
        image.assign(0x10000, 0xEE);
        ASSERT_TRUE(ReadConfigFile(log.transcript, options, name, image));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin())) << binary;
        EXPECT_EQ(image[data.size()], 0xEE);
    }
}

// Each target makes WriteConfigFile fail with one "Could not create" line, and CanCreateConfigFile
// gives the same answer for that name.
TEST_F(ConfigFiles, UncreatableTargetsAreReported) {
    const Bytes data{1, 2, 3};
    struct Case {
        const char* name;
        std::string target;
    };
    const Case cases[] = {
        {"folder missing", (dir / "no such folder" / "x.cfg").string()},
        {"target is a folder", dir.string()},
        {"empty name", ""},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        EXPECT_FALSE(WriteConfigFile(log.transcript, options, c.target, data)) << c.name;
        EXPECT_EQ(log.lines, std::vector<std::string>{"Could not create config file: " + c.target}) << c.name;
        EXPECT_FALSE(CanCreateConfigFile(c.target)) << c.name;
    }
}

TEST_F(ConfigFiles, ReadOnlyFolderKeepsTheOldFile) {
    if (!folderPermissionsHold()) GTEST_SKIP() << "read-only folders take new files here (root, Windows)";
    const Bytes data{1, 2, 3};
    const std::string old = put("old.cfg", "OLD CONTENTS");
    // The owner may read and list the folder but cannot create files in it.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(CanCreateConfigFile(old));
    EXPECT_FALSE(WriteConfigFile(log.transcript, options, old, data));
    // The old contents survive, so the failed write did not truncate the file in place.
    EXPECT_EQ(slurp(old), "OLD CONTENTS");
}

TEST_F(ConfigFiles, AFullDiskIsReportedAndTheOldFileKept) {
    // Writing succeeds at first and fails later: the error must not be lost. A file
    // size limit makes the disk full for this process.
    if (!fileSizeLimitExists()) GTEST_SKIP() << "no file size limit on this platform";
    const fs::path target = dir / "full.cfg";
    std::ofstream(target) << "OLD";
    bool written = true;
    {
        // The limit holds only inside this block, so it is lifted before the checks read the file.
        const FileSizeLimit limit(1000);
        written = WriteConfigFile(log.transcript, options, target.string(), Bytes(100000, 0x55));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(log.problems(), std::vector<std::string>{"Error: Writing config file failed: " + target.string()});
    EXPECT_EQ(slurp(target.string()), "OLD");
    // Only full.cfg is left in the folder, so a failed write leaves no other file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file left";
}
