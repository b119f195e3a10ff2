/*
 * Tests reading SFD files, their data scrambling and creating them from hex or S-record files.
 * Images come from fixture helpers carrying old-style or new-style information blocks; sfdFile
 * wraps them into SFD files and intelHexText or sRecordText into sources. read_sfd returns false
 * on success and true on refusal, while CreateSFDFile returns true on success. Creation is checked
 * by reading its output back with read_sfd and comparing it with the source plus an added
 * checksum.
 */
#include "files/sfd.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "base/format.h"
#include "files/file_name.h"
#include "files/firmware_image.h"
#include "link/scrambler.h"
#include "tests/files/fixtures.h"
#include "tests/platform/test_platform.h"

using namespace tarrock;
using namespace tarrock::test;

namespace {

const std::string kNoInfo =
    "No hardware type and Flash BIOS core information exists in file. You need a newer firmware file. "
    "Operation failed.";
const std::string kContact = "Contact your Hedvik representative for an updated version of the Kelm Tarrock software.";

// The pattern between 0x1100 and 0x1400 gives 0x300 = 768 body bytes besides the information
// block.
Bytes oldStyleImage(std::uint16_t hardwareType = 2) {
    Bytes image = blankImage();
    putOldStyleInfo(image, {.hardwareType = hardwareType});
    putPattern(image, 0x1100, 0x1400);
    return image;
}

Bytes newStyleImage(const NewStyle& info = {}) {
    Bytes image = blankImage();
    putNewStyleInfo(image, info);
    putPattern(image, 0x1100, 0x1400);
    return image;
}

std::string asString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// ---- Reading ----

struct ReadSfd : ::testing::Test {
    TranscriptLines memo;
    FirmwareImage image;
    bool read(const Bytes& file) {
        std::istringstream in(asString(file));
        return read_sfd(memo.transcript, image, in, "unit.sfd");
    }
};

TEST_F(ReadSfd, LoadsTheImageSizedByItsInformation) {
    // Old-style hardware type 2 gives an image length of 0xF000 bytes.
    Bytes expected = oldStyleImage();  // hardware type 2: 0xF000 bytes
    Bytes file = sfdFile(expected, 0xF000, 0x5A);
    file.resize(file.size() + 100, 0x00);  // bytes behind the image are not read
    // Zero-filled first, so the comparison proves the reader itself sets the bytes past the image
    // to 0xFF.
    image.code.assign(kCodeBufferSize, 0x00);
    const auto transcript = linesWithLevels([&](Transcript& t) {
        std::istringstream in(asString(file));
        // false means the file was accepted.
        EXPECT_FALSE(read_sfd(t, image, in, "unit.sfd"));
    });
    EXPECT_EQ(firstDifference(image.code, expected), -1) << "and the rest of the buffer is 0xFF";
    EXPECT_EQ(transcript, (std::vector<Line>{{1, "Reading SFD file:unit.sfd"},
                                             {3, "read_sfd(): Using maximum code buffer size: 0x0000F000"}}));

    // Two flash sectors give 512 bytes, so 256 bytes per sector; 2049 and 4096 sectors below give
    // 524544 and 1048576 bytes.
    expected = newStyleImage({.maxFlashSectors = 2});  // 512 bytes
    // The loader fills everything past the 512 read bytes with 0xFF.
    std::fill(expected.begin() + 512, expected.end(), 0xFF);
    EXPECT_FALSE(read(sfdFile(expected, 512, 0x00)));
    EXPECT_EQ(firstDifference(image.code, expected), -1);
    EXPECT_EQ(image.maxFlashSectors, 2u);
    EXPECT_TRUE(memo.contains("Max number of flash sectors from file: 2"));
}

TEST_F(ReadSfd, OldStyleInformationDecidesTheLengthWhenBothArePresent) {
    Bytes both = oldStyleImage(2);
    // 512 sectors would give 131072 bytes, but the old-style hardware type 2 length of 0xF000 is
    // used and the whole image matches.
    putNewStyleInfo(both, {.maxFlashSectors = 512});
    EXPECT_FALSE(read(sfdFile(both, 0xF000, 0x11)));
    EXPECT_EQ(image.code, both);
}

TEST_F(ReadSfd, Refusals) {
    const Bytes good = oldStyleImage();
    const Bytes goodFile = sfdFile(good, 0xF000, 0x33);
    struct Case {
        const char* what;
        Bytes file;
        std::vector<std::string> lastLines;
    };
    // The header is 16 bytes and data follows in 16-byte blocks, so dropping 16 bytes loses one
    // whole block and dropping 1 leaves the last block short. A file ending 0x100 bytes into the
    // data stops before the information block. The fourth and fifth sfdFile arguments set header
    // type and header version.
    const Case cases[] = {
        {"short header", Bytes(goodFile.begin(), goodFile.begin() + 15), {"Error when reading input file header."}},
        {"header type 2", sfdFile(good, 0xF000, 0x33, 2, 1), {"Error: unsupported SFD header type: 2"}},
        {"header version 3", sfdFile(good, 0xF000, 0x33, 1, 3), {"Error: unsupported SFD header version: 3"}},
        {"one block short", Bytes(goodFile.begin(), goodFile.end() - 16), {"Error when reading binary input file."}},
        {"last block incomplete", Bytes(goodFile.begin(), goodFile.end() - 1), {"Error when reading binary input file."}},
        {"ends before the information", Bytes(goodFile.begin(), goodFile.begin() + 16 + 0x100),
         {"Error when reading binary input file."}},
        {"unknown hardware", sfdFile(oldStyleImage(3), 0xF000, 0x33),
         {"File contains unsupported hardware type code:3", kContact}},
        {"type 4 version 2", sfdFile(newStyleImage({.blockVersion = 2}), 0x20000, 0x33),
         {"File contains unsupported type 4 info ID version:2. Bailing out."}},
        {"too large", sfdFile(newStyleImage({.maxFlashSectors = 2049}), 0x80000, 0x33),
         {"Error - reported code size from file:524544 exceeds max code buffer size: 524288. Bailing out."}},
        {"no information", sfdFile(blankImage(), 0x1000, 0x33), {kNoInfo}},
    };
    for (const Case& c : cases) {
        TranscriptLines lines;
        std::istringstream in(asString(c.file));
        // true means refused.
        EXPECT_TRUE(read_sfd(lines.transcript, image, in, "unit.sfd")) << c.what;
        // Compares only as many final transcript lines as the case expects.
        const std::vector<std::string> tail(lines.lines.end() - static_cast<long>(c.lastLines.size()),
                                            lines.lines.end());
        EXPECT_EQ(tail, c.lastLines) << c.what;
    }
}

// Block by block and with a part block at the end, the key stream is the one the
// file format defines (as the fixture makes it, a byte at a time).
TEST(ScrambleSfd, GoesOnFromBlockToBlockAndEndsInAPartBlock) {
    // 53 bytes are three 16-byte blocks and a 5-byte part block.
    Bytes image(53);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 37);
    const Bytes file = sfdFile(image, 53, 0x6B);
    const Bytes expected(file.begin() + kSfdHeaderSize, file.end());

    Bytes whole = image;
    ScrambleSfdData(whole, 0x6B);
    EXPECT_EQ(whole, expected);

    Bytes pieces = image;
    // ScrambleSfdData returns the key to go on with, so three calls chained through it equal one
    // call over all 53 bytes.
    std::uint8_t key = ScrambleSfdData(std::span(pieces).first(16), 0x6B);
    key = ScrambleSfdData(std::span(pieces).subspan(16, 32), key);
    ScrambleSfdData(std::span(pieces).subspan(48), key);
    EXPECT_EQ(pieces, expected);
}

// ---- Creating ----

struct CreateSfd : ::testing::Test, Window {
    TempDir dir;

    std::string hexFile(const Bytes& image, const std::string& name = "app.hex") {
        writeFile(dir.path() / name, intelHexText(image));
        return dir.file(name);
    }
    bool create(const std::string& source, std::uint8_t seed = 0x21) {
        return CreateSFDFile(context(), image, source, seed);
    }
    // Reads an SFD file back as the loader does.
    Bytes readBack(const std::string& name) {
        // Read the way the loader does; the EXPECT_FALSE below requires that the file is accepted.
        std::ifstream in(dir.path() / name, std::ios::binary);
        FirmwareImage loaded;
        TranscriptLines lines;
        EXPECT_FALSE(read_sfd(lines.transcript, loaded, in, name));
        return loaded.code;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        // Sorted because directory order is not fixed.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CreateSfd, RoundTripAddsAChecksumThatTheLoaderAccepts) {
    const Bytes source = newStyleImage();
    const std::string name = hexFile(source);
    const auto transcript = linesWithLevels([&](Transcript& t) {
        FirmwareImage work;
        EXPECT_TRUE(CreateSFDFile({t, options, fromFile, boxes}, work, name, 0x21));
    });
    const std::string out = dir.file("app.sfd");
    const std::vector<Line> expected = {
        {0, ""},
        {1, "Reading Intel hex file: " + name},
        {2, "Code bytes read from file: 800"},  // 768 of the body, 32 of the information block
        {2, "Last non FF code byte at adress: 0x000013FF"},
        {3, "No Extended Linear Adress info exists."},
        {1, "Flash type from file: 2"},
        {1, "Flash sectors per block info from file: 8"},
        {1, "Max number of flash sectors from file: 512"},
        {1, "Using maximum code buffer size: 131072"},
        {1, "Adding checksum to SFD file."},
        {0, "Creating binary SFD file: " + out},
        {0, "SFD file creation completed successfully."},
    };
    EXPECT_EQ(transcript, expected);
    // A 16-byte header, then the whole 0x20000-byte buffer that 512 sectors give.
    EXPECT_EQ(std::filesystem::file_size(out), 16u + 0x20000);

    Bytes withChecksum = source;
    // The expected image is the source with the checksum added over the full 0x20000 bytes.
    const std::uint16_t checksum = info::addChecksum(withChecksum, 0x20000);
    EXPECT_EQ(readBack("app.sfd"), withChecksum);
    // The source had no checksum, so none was stored and only the calculated one is shown.
    EXPECT_EQ(fromFile.StoredCsum, "Not stored");
    EXPECT_EQ(fromFile.CalcCsum, hex(checksum, 4));
    EXPECT_EQ(fromFile.FBVer, "2.1.14");
    EXPECT_EQ(fromFile.ProtVer, "4");

    // Loading the SFD file finds the checksum it carries.
    Window loader;
    loader.image.code = readBack("app.sfd");
    // handleFwBuffer also returns false on success; it now finds the checksum the creation stored.
    EXPECT_FALSE(handleFwBuffer(loader.context(), loader.image));
    EXPECT_EQ(loader.fromFile.StoredCsum, hex(checksum, 4));
    EXPECT_EQ(loader.image.calculatedChecksum, checksum);
}

TEST_F(CreateSfd, HeaderCarriesTheSeedAndEachSeedScramblesDifferently) {
    const Bytes source = oldStyleImage();
    const std::string name = hexFile(source);
    ASSERT_TRUE(create(name, 0x21));
    const Bytes first = readFile(dir.path() / "app.sfd");
    ASSERT_TRUE(create(name, 0x22));
    const Bytes second = readFile(dir.path() / "app.sfd");

    // The header holds 0, 1, 0, 1 and then key bytes from NextKeyByte(3, seed); byte i is the
    // (i+1)-th key byte counted from the seed, so bytes 4 to 15 are checked.
    std::uint8_t k = NextKeyByte(3, 0x21);
    for (int i = 0; i < 16; ++i, k = NextKeyByte(3, k))
        if (i >= 4) {
            EXPECT_EQ(first[i], k) << "filler byte " << i;
        }
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), (Bytes{0x00, 0x01, 0x00, 0x01}));
    // Different seeds give different scrambled data for the same image.
    EXPECT_NE(Bytes(first.begin() + 16, first.end()), Bytes(second.begin() + 16, second.end()));
    EXPECT_EQ(first.size(), 16u + 0xF000);
    EXPECT_TRUE(memo.contains("Using maximum code buffer size: 0x0000F000"));

    Bytes expected = source;
    info::addChecksum(expected, 0xF000);
    EXPECT_EQ(readBack("app.sfd"), expected);
    // The earlier file is kept under another name so a new 0x21 run can be compared with it after
    // decoding.
    std::filesystem::rename(dir.path() / "app.sfd", dir.path() / "second.sfd");
    ASSERT_TRUE(create(name, 0x21));
    EXPECT_EQ(readBack("second.sfd"), readBack("app.sfd"));
    // Creation scrambles the fixture's code buffer in place.
    EXPECT_NE(image.code, expected) << "the code buffer is left scrambled";
}

TEST_F(CreateSfd, OutputNameIsTheLowerCaseFileNameInTheSameFolder) {
    const Bytes source = oldStyleImage();
    struct Case {
        std::string folder, file, output;
    };
    // Every extension is replaced by .sfd, so app.bnk.hex becomes app.sfd, and a dot in the folder
    // name is left alone. The base name is lower-cased, and the folder is kept as written.
    for (const Case& c : {Case{"r2.hexfiles", "app.hex", "app.sfd"}, Case{"Upper", "APP.S19", "app.sfd"},
                          Case{"", "app.bnk.hex", "app.sfd"}, Case{"", "Mixed.S28", "mixed.sfd"},
                          Case{"", "Any.Hex", "any.sfd"}}) {
        std::filesystem::create_directories(dir.path() / c.folder);
        const std::string lower = lowerCaseFileName(c.file);
        // The source format follows the lower-case extension: .hex gets Intel hex, .s19 S-records
        // of type 1 and the rest S-records of type 2.
        const std::string text = lower.find(".hex") != std::string::npos ? intelHexText(source)
                                 : lower.find(".s19") != std::string::npos ? sRecordText(source, 1, 0x10000)
                                                                           : sRecordText(source, 2);
        const auto folder = dir.path() / c.folder;
        writeFile(folder / c.file, text);
        EXPECT_TRUE(create((folder / c.file).string())) << c.file;
        EXPECT_TRUE(std::filesystem::exists(folder / c.output)) << c.file;
        // The creation line is second to last, before the completion line.
        EXPECT_EQ(memo.lines.end()[-2], "Creating binary SFD file: " + (folder / c.output).string());
    }
}

TEST_F(CreateSfd, AMatchingStoredChecksumIsKept) {
    Bytes source = oldStyleImage();
    info::addChecksum(source, 0xF000);
    EXPECT_TRUE(create(hexFile(source)));
    EXPECT_TRUE(memo.contains("Checksum already stored in hex file."));
    EXPECT_EQ(fromFile.StoredCsum, hex(info::storedChecksum(source), 4));
    // The stored checksum is the right one, so the image is written unchanged.
    EXPECT_EQ(readBack("app.sfd"), source);
}

TEST_F(CreateSfd, RefusalsWriteNoFile) {
    Bytes wrongChecksum = oldStyleImage();
    info::addChecksum(wrongChecksum, 0xF000);
    // 0x1200 lies in the pattern, so the stored checksum no longer matches.
    wrongChecksum[0x1200] ^= 1;
    const std::string protocolBox =
        "Operation failed!\nFile contains an unsupported protocol version.\nContact your Hedvik representative for "
        "an updated version\nof the Kelm Tarrock software.";
    struct Case {
        const char* what;
        std::string file;
        Bytes image;
        std::vector<std::string> lastLines;
        std::string box = {};
    };
    // Only the name's own extension counts, not one in a folder. Only the protocol 5 case also
    // shows a message box.
    const Case cases[] = {
        {"text file", "app.txt", oldStyleImage(), {"Error: Incorrect file selected. Must be a hex, s19, s28 or bnk file!"}},
        {"extension only in the folder", "fw.hex.d/app.txt", oldStyleImage(),
         {"Error: Incorrect file selected. Must be a hex, s19, s28 or bnk file!"}},
        {"unknown hardware", "app.hex", oldStyleImage(3), {"File contains unsupported hardware type code:3", kContact}},
        {"type 4 version 2", "app.hex", newStyleImage({.blockVersion = 2}),
         {"File contains unsupported type 4 info ID version:2. Bailing out."}},
        {"protocol 5", "app.hex", newStyleImage({.protocolVersion = 5}),
         {"File contains unsupported protocol version: 5"}, protocolBox},
        {"too large", "app.hex", newStyleImage({.maxFlashSectors = 4096}),
         {"Error - reported code size from file:1048576 exceeds max code buffer size: 524288. Bailing out."}},
        {"no information", "app.hex", blankImage(), {kNoInfo}},
        {"wrong stored checksum", "app.hex", wrongChecksum,
         {"Error: Stored checksum does not match calculated checksum!", "Hex/s19/s28/bnk file contents jeopardized!"}},
    };
    for (const Case& c : cases) {
        Window w;
        // A fresh window and folder per case, so a file written by one case cannot hide a failure
        // in another.
        TempDir folder;
        std::filesystem::create_directories((folder.path() / c.file).parent_path());
        writeFile(folder.path() / c.file, intelHexText(c.image));
        EXPECT_FALSE(CreateSFDFile(w.context(), w.image, folder.file(c.file), 1)) << c.what;
        const std::vector<std::string> tail(w.memo.lines.end() - static_cast<long>(c.lastLines.size()),
                                            w.memo.lines.end());
        EXPECT_EQ(tail, c.lastLines) << c.what;
        EXPECT_EQ(w.boxes.shown.size(), c.box.empty() ? 0u : 1u) << c.what;
        if (!c.box.empty()) {
            EXPECT_EQ(w.boxes.shown[0].first, c.box);
        }
        // No .sfd file may appear anywhere in the case's folder.
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder.path()))
            EXPECT_NE(e.path().extension(), ".sfd") << c.what;
    }

    Window w;
    EXPECT_FALSE(CreateSFDFile(w.context(), w.image, dir.file("missing.hex"), 1));
    EXPECT_EQ(w.memo.lines.back(), "Error reading firmware file: " + dir.file("missing.hex"));
    // A file that cannot be read leaves the version label at "---".
    EXPECT_TRUE(w.fromFile.FBVer == "---");
}

TEST_F(CreateSfd, NoInformationMarksTheVersionAndTypeLabels) {
    // Without any information block the version and type labels read "Not valid".
    EXPECT_FALSE(create(hexFile(blankImage())));
    EXPECT_EQ(fromFile.FBVer, "Not valid");
    EXPECT_EQ(fromFile.FBType, "Not valid");
}

// A write that fails half-way leaves the previous file as it was and no stray file.
TEST_F(CreateSfd, AFailedWriteKeepsThePreviousFile) {
    const std::string name = hexFile(oldStyleImage());
    writeFile(dir.path() / "app.sfd", "previous");
    if (!fileSizeLimitExists()) GTEST_SKIP() << "no file size limit on this platform";
    // Runs in a child process, so the file size limit and std::exit do not affect the test itself.
    // The child exits with 0 only if creation failed with the write error as its last line. 4096
    // bytes is far below the 16 + 0xF000 bytes of output.
    const auto createWithSmallFileLimit = [&] {
        const FileSizeLimit limit(4096);
        const bool written = create(name);
        std::exit(!written && memo.lines.back() == "Error: Writing data to binary file failed!" ? 0 : 1);
    };
    EXPECT_EXIT(createWithSmallFileLimit(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(asString(readFile(dir.path() / "app.sfd")), "previous");
    // Only the source and the untouched previous output are left, with no leftover partial file.
    EXPECT_EQ(files(), (std::vector<std::string>{"app.hex", "app.sfd"}));
}

TEST_F(CreateSfd, AnOutputThatCannotBeReplacedIsReported) {
    const std::string name = hexFile(oldStyleImage());
    // A directory in the output's place cannot be replaced by the file.
    std::filesystem::create_directory(dir.path() / "app.sfd");
    EXPECT_FALSE(create(name));
    EXPECT_EQ(memo.lines.back(), "Error: Could not create binary SFD file: " + (dir.path() / "app.sfd").string());
    // The directory is left as it was.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "app.sfd"));
    EXPECT_EQ(files(), (std::vector<std::string>{"app.hex", "app.sfd"}));
}

}  // namespace
