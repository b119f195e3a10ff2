/*
 * Drives LoadSessionFiles, which loads into a SessionFiles the files that the session options
 * tick. These are a firmware image from a hex, SFD or SF2 multi file, a config image to write, and
 * a config output file to read into. It returns true when the run must stop, so a successful load
 * is checked with EXPECT_FALSE. The fixture holds the options, identity column, message boxes,
 * config-file text box and one heap-held SessionFiles, and builds every input file from one
 * new-style image in a temporary folder. ConfigReadOutputName is checked on its own at the end.
 */
#include "files/session_files.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/files/fixtures.h"
#include "tests/files/sf2_builder.h"

using namespace tarrock;
using namespace tarrock::test;

namespace {

constexpr std::uint32_t kCodeSize = 512 * 256;  // the fixtures' new-style image

// The images of a run are large: one set per fixture, on the heap.
struct LoadSessionFilesTest : ::testing::Test {
    TempDir dir;
    // Built with 2; one test raises it with setLevel(3) before looking for the config-file line.
    TranscriptLines memo{2};
    SessionOptions options;
    IdentityColumn fromFile;
    RecordingBoxes boxes;
    // LoadSessionFiles writes the config file name here, or "Using Multi File" when the multi file
    // supplies the config.
    std::string cfgWrFileBox = "(not set)";
    std::unique_ptr<SessionFiles> files = std::make_unique<SessionFiles>();
    Bytes image = blankImage();

    LoadSessionFilesTest() {
        putNewStyleInfo(image);
        putPattern(image, 0x2000, 0x2400);
        // Without an added checksum, the loaded code can be compared byte for byte with image.
        options.AddChecksum = false;
    }

    bool load() {
        // Cleared on every call, so each check sees only that load's lines.
        memo.lines.clear();
        return LoadSessionFiles({memo.transcript, options, fromFile, boxes, cfgWrFileBox}, *files);
    }
    std::string hexFile(const std::string& name) {
        writeFile(dir.file(name), intelHexText(image, kCodeSize));
        return dir.file(name);
    }
    std::string sfdFile(const std::string& name) {
        writeFile(dir.file(name), test::sfdFile(image, kCodeSize, 0x5C));
        return dir.file(name);
    }
    // A multi file with a firmware block and a config block for every unit.
    std::string multiFile(const std::string& name) {
        Sf2Spec spec;
        spec.fileName = name;
        Sf2BlockSpec firmware;
        firmware.data.assign(0x100, 0xA5);
        Sf2BlockSpec config;
        config.blockType = kSf2ConfigBlock;
        config.data.assign(0x40, 0xC3);
        spec.blocks = {firmware, config};
        writeFile(dir.file(name), BuildSf2(spec));
        return dir.file(name);
    }
    std::string configFile(const std::string& name, const std::string& text = "0102 0304") {
        writeFile(dir.file(name), text);
        return dir.file(name);
    }
    // Compares only the first kCodeSize bytes, the part the file carried.
    bool firmwareLoaded() const { return std::equal(image.begin(), image.begin() + kCodeSize, files->firmware.code.begin()); }
    // A blank code buffer together with the "---" version means no firmware was read.
    bool firmwareUntouched() const { return files->firmware.code == blankImage() && fromFile.FBVer == "---"; }
};

}  // namespace

TEST_F(LoadSessionFilesTest, NothingTickedLoadsNothing) {
    options.FirmwareFile = "missing.hex";
    options.ConfigWriteFile = "missing.cfg";
    // Nothing is ticked, so neither missing file is opened and no line is written; the text box
    // still shows the config file name.
    EXPECT_FALSE(load());
    EXPECT_TRUE(memo.lines.empty());
    EXPECT_EQ(cfgWrFileBox, "missing.cfg");
}

TEST_F(LoadSessionFilesTest, FirmwareReaderChosenByTheFileNameExtension) {
    struct Case {
        const char* name;
        bool sfd;  // else HEX
    };
    // A lower- or upper-case ".sfd" anywhere in the name, as in "fw.sfd.bak", picks the SFD
    // reader; the mixed-case "fw.Sfd" goes to the hex reader, as the next test shows.
    const Case cases[] = {{"fw.hex", false}, {"FW.HEX", false}, {"fw.sfd", true},
                          {"FW.SFD", true},  {"fw.sfd.bak", true}, {"fw.Sfd", false}};
    options.WriteFirmwareBox = true;
    for (const Case& c : cases) {
        // Each case writes content that matches its reader, so every load succeeds.
        options.FirmwareFile = c.sfd ? sfdFile(c.name) : hexFile(c.name);
        EXPECT_FALSE(load()) << c.name;
        EXPECT_TRUE(memo.contains(std::string(c.sfd ? "Reading SFD file:" : "Reading Intel hex file: ") +
                                  options.FirmwareFile))
            << c.name;
        EXPECT_TRUE(firmwareLoaded()) << c.name;
        EXPECT_EQ(fromFile.FBVer, "2.1.14");
        EXPECT_FALSE(files->MultiFileFirmware || files->MultiFileConfig);
    }
}

TEST_F(LoadSessionFilesTest, MixedCaseSfdGoesToTheHexReader) {
    options.WriteFirmwareBox = true;
    options.FirmwareFile = sfdFile("fw.Sfd");
    EXPECT_TRUE(load());
    // The hex reader refuses the SFD content. Only the summary counts as a problem, while the
    // reader's own message still sits in the transcript.
    EXPECT_EQ(memo.problems(), std::vector<std::string>{"Error reading firmware file: " + options.FirmwareFile});
    EXPECT_TRUE(memo.contains("Unknown format or bad contents in firmware file: " + options.FirmwareFile));
}

TEST_F(LoadSessionFilesTest, FoldersNeverDecideTheFormat) {
    // Folders named like SF2 and SFD files; the firmware inside them is plain hex and must load as
    // hex.
    std::filesystem::create_directories(dir.path() / "release.sf2");
    std::filesystem::create_directories(dir.path() / "old.sfd");
    options.WriteFirmwareBox = true;
    for (const char* name : {"release.sf2/fw.hex", "old.sfd/fw.hex"}) {
        options.FirmwareFile = hexFile(name);
        EXPECT_FALSE(load()) << name;
        EXPECT_TRUE(firmwareLoaded()) << name;
        EXPECT_FALSE(files->MultiFileFirmware);
    }
}

TEST_F(LoadSessionFilesTest, FirmwareFailuresStopTheRun) {
    options.WriteFirmwareBox = true;
    struct Case {
        std::string file;
        std::string error;
    };
    // A folder given as the firmware file fails in the hex reader.
    const Case cases[] = {
        {dir.file("missing.hex"), "Error reading firmware file: " + dir.file("missing.hex")},
        {dir.file("missing.sfd"), "Could not open SFD-file: " + dir.file("missing.sfd")},
        {dir.path().string(), "Error reading firmware file: " + dir.path().string()},
    };
    for (const Case& c : cases) {
        options.FirmwareFile = c.file;
        EXPECT_TRUE(load()) << c.file;
        ASSERT_FALSE(memo.lines.empty());
        EXPECT_EQ(memo.lines.back(), c.error);
    }

    // An image that handleFwBuffer refuses.
    image[0xDC] = 2;
    // Each failure returns true, meaning the run stops.
    options.FirmwareFile = hexFile("bad-info.hex");
    EXPECT_TRUE(load());
}

TEST_F(LoadSessionFilesTest, MultiFileSuppliesFirmwareAndConfig) {
    options.WriteFirmwareBox = true;
    options.WriteConfigBox = true;
    options.FirmwareFile = multiFile("pack.sf2");
    // Never read, because the multi file's config block takes its place.
    options.ConfigWriteFile = dir.file("never-read.cfg");
    EXPECT_FALSE(load());
    EXPECT_TRUE(files->MultiFileFirmware);
    EXPECT_TRUE(files->MultiFileConfig);
    EXPECT_EQ(files->sf2.blockCount, 2u);
    EXPECT_EQ(cfgWrFileBox, "Using Multi File");
    EXPECT_TRUE(memo.contains("Examining .sf2-file: " + options.FirmwareFile));
    // The images are filled per unit later, once the unit is known.
    EXPECT_TRUE(firmwareUntouched());
    EXPECT_TRUE(memo.problems().empty());
}

TEST_F(LoadSessionFilesTest, ConfigFromMultiFileOnlyWhenTheOptionIsOn) {
    options.WriteConfigBox = true;
    options.FirmwareFile = multiFile("PACK.SF2");
    options.ConfigWriteFile = configFile("w.cfg");

    // With UseMultiFileForConfig on, the config block is used even though firmware writing is off.
    options.UseMultiFileForConfig = true;
    EXPECT_FALSE(load());
    EXPECT_TRUE(files->MultiFileConfig);
    EXPECT_FALSE(files->MultiFileFirmware);
    EXPECT_FALSE(memo.contains("Reading hex config file:" + options.ConfigWriteFile));

    // Off: the multi file is still read and verified, the config comes from the file.
    options.UseMultiFileForConfig = false;
    memo.setLevel(3);
    EXPECT_FALSE(load());
    EXPECT_FALSE(files->MultiFileConfig);
    EXPECT_EQ(files->sf2.blockCount, 2u);
    EXPECT_EQ(cfgWrFileBox, options.ConfigWriteFile);
    EXPECT_TRUE(memo.contains("Reading hex config file:" + options.ConfigWriteFile));
    // "0102 0304" loads as bytes 01 02 03 04, so index 3 holds 0x04 and index 4 keeps the 0xFF of
    // the cleared image.
    EXPECT_EQ(files->config.writeImage[3], 0x04);
    EXPECT_EQ(files->config.writeImage[4], 0xFF);
}

TEST_F(LoadSessionFilesTest, ProductionModeTicksWriteConfigForAMultiFile) {
    options.ProductionMode = true;
    options.WriteFirmwareBox = true;
    options.FirmwareFile = multiFile("pack.sf2");
    EXPECT_FALSE(load());
    // Production mode ticks WriteConfigBox itself when the firmware is a multi file.
    EXPECT_TRUE(options.WriteConfigBox);
    EXPECT_TRUE(files->MultiFileConfig);
    EXPECT_TRUE(files->MultiFileFirmware);
}

TEST_F(LoadSessionFilesTest, MultiFileFailuresStopTheRun) {
    options.WriteFirmwareBox = true;
    options.FirmwareFile = dir.file("missing.sf2");
    EXPECT_TRUE(load());
    // The open failure is logged but not counted among problems().
    EXPECT_EQ(memo.problems().size(), 0u);
    EXPECT_EQ(memo.lines, std::vector<std::string>{"Could not open .sf2-file: " + options.FirmwareFile});

    // Renamed after it was made.
    const std::string made = multiFile("made.sf2");
    // The multi file was built for the name "made.sf2"; under a new name its file-name checksum
    // fails and the file is not used.
    std::filesystem::rename(made, dir.file("renamed.sf2"));
    options.FirmwareFile = dir.file("renamed.sf2");
    EXPECT_TRUE(load());
    EXPECT_EQ(memo.problems(),
              std::vector<std::string>{"Error: SF2 file name checksum incorrect. File name change is not permitted!"});
    EXPECT_FALSE(files->MultiFileFirmware);
}

TEST_F(LoadSessionFilesTest, ConfigWriteFileIsReadIntoAClearedImage) {
    options.WriteConfigBox = true;
    options.ConfigWriteFile = configFile("w.cfg", "AA BB");
    // A 0x00 planted at index 2 shows that the image is reset to 0xFF before the two file bytes
    // are read in.
    files->config.writeImage[2] = 0x00;
    EXPECT_FALSE(load());
    EXPECT_EQ(files->config.writeImage[0], 0xAA);
    EXPECT_EQ(files->config.writeImage[1], 0xBB);
    EXPECT_EQ(files->config.writeImage[2], 0xFF);

    options.ConfigWriteFile = dir.file("missing.cfg");
    EXPECT_TRUE(load());
    // A missing config write file stops the run with a single line.
    EXPECT_EQ(memo.lines, std::vector<std::string>{"Could not open config file: " + options.ConfigWriteFile});
}

TEST_F(LoadSessionFilesTest, ConfigReadOutputIsCheckedButNeverEmptied) {
    options.ReadConfigBox = true;
    options.ConfigReadFile = configFile("out.cfg", "previous unit");
    files->config.readImage[0] = 0x12;
    EXPECT_FALSE(load());
    // The read image is reset to 0xFF, and the existing output file keeps its old text, so it is
    // only checked, not emptied.
    EXPECT_EQ(files->config.readImage[0], 0xFF);
    EXPECT_EQ(readFile(options.ConfigReadFile), Bytes(std::string_view("previous unit").begin(),
                                                      std::string_view("previous unit").end()));

    // A file that cannot be created stops the run before anything is made.
    options.ConfigReadFile = dir.file("no folder/out.cfg");
    EXPECT_TRUE(load());
    EXPECT_EQ(memo.lines, std::vector<std::string>{"Could not create config file: " + options.ConfigReadFile});
    // A folder given as the output file also stops the run.
    options.ConfigReadFile = dir.path().string();
    EXPECT_TRUE(load());

    options.AddSerialNumberToFileName = true;
    options.ConfigReadSerialNumber = 77;
    options.ConfigReadFile = dir.file("unit.cfg");
    EXPECT_FALSE(load());
    // With the serial number the checked name is unit77.cfg, and no file of that name is left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // only out.cfg
}

TEST(ConfigReadOutputName, SerialNumberGoesIntoTheFileName) {
    struct Case {
        std::string name;
        bool addSerial;
        std::string expected;
    };
    // With addSerial on, the file name is cut from a lower- or upper-case ".cfg" onward, the
    // serial is appended and ".cfg" is added: "unit.cfg.bak" becomes "unit1234.cfg". A mixed-case
    // ".Cfg" is not matched and stays, and a ".cfg" folder is ignored.
    const Case cases[] = {
        {"/data/unit.cfg", true, "/data/unit1234.cfg"},
        {"/data/UNIT.CFG", true, "/data/UNIT1234.cfg"},
        {"/data/unit", true, "/data/unit1234.cfg"},
        {"/data/unit.Cfg", true, "/data/unit.Cfg1234.cfg"},
        {"/data/unit.cfg.bak", true, "/data/unit1234.cfg"},
        {"/data.cfg/unit", true, "/data.cfg/unit1234.cfg"},
        {"/data/unit.cfg", false, "/data/unit.cfg"},
    };
    for (const Case& c : cases) {
        SessionOptions options;
        options.ConfigReadFile = c.name;
        options.AddSerialNumberToFileName = c.addSerial;
        options.ConfigReadSerialNumber = 1234;
        EXPECT_EQ(ConfigReadOutputName(options), c.expected) << c.name;
    }
}
