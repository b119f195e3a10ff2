/*
 * Runs the tarrock-cli program as a child process and checks its exit code, its output lines and
 * its error text. Each test works in a temporary folder, where firmware files are written from
 * images built in memory. A command line is split into words (single quotes keep paths with blanks
 * together) and run without a shell. Transcript lines are compared after their time stamp is taken
 * off.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/format.h"
#include "tests/cli/child_process.h"
#include "tests/files/fixtures.h"
#include "tests/files/sf2_builder.h"
#include "tests/platform/line_ends.h"
#include "tests/platform/test_platform.h"

using namespace tarrock;
using namespace tarrock::test;

namespace {

// 512 × 256 = 131072 bytes, the end address given to intelHexText by default.
constexpr std::uint32_t kCodeSize = 512 * 256;  // the fixtures' new-style image

struct Result {
    int exitCode;
    std::vector<std::string> out;  // stdout lines
    std::string err;
};

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program's output with its line ends as "\n", whichever the platform writes.
std::string outputText(const std::filesystem::path& p) { return withLfLineEnds(slurp(p)); }

// The words of a command line: split at blanks, with 'single quotes' around words
// that contain blanks (as the tests quote paths).
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> all;
    std::string word;
    bool quoted = false, inWord = false;
    for (const char c : line) {
        if (c == '\'') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) all.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) all.push_back(word);
    return all;
}

// tarrock-cli: beside the test program in a cross build, where the build's paths
// are not the test machine's.
std::string cliProgram() {
    // TARROCK_CLI is the build's path; a relative one is looked up beside the test program
    // instead.
    const std::filesystem::path built = TARROCK_CLI;
    return (built.is_absolute() ? built : programBesideThisOne(built.string())).string();
}

// Transcript lines carry the date and time; this is the text after them.
std::string text(const std::string& line) {
    const std::size_t at = line.find(": ");
    // Trace: "2020-03-14 11:23:45: done" has '-' at index 4 and gives "done", while "KelmCC
    // protocol version: 4" has no '-' there and is kept whole.
    return at == std::string::npos || line.size() < 21 || line[4] != '-' ? line : line.substr(at + 2);
}

struct CliTest : ::testing::Test {
    TempDir dir;

    // Runs the program without a shell; its output is kept in files.
    Result run(const std::string& arguments) {
        std::vector<std::string> argv = words(arguments);
        argv.insert(argv.begin(), cliProgram());
        std::optional<int> code;
        {
            // The scope ends the ChildProcess (killing it if still running) before its output
            // files are read.
            ChildProcess program(argv, std::filesystem::current_path(), dir.file("stdout"), dir.file("stderr"));
            code = program.wait(std::chrono::seconds(60));
        }
        // A program still running after 60 s reports exit code -1.
        return {code.value_or(-1), linesOf(slurp(dir.file("stdout"))), outputText(dir.file("stderr"))};
    }
    static std::string quoted(const std::string& path) { return "'" + path + "'"; }

    // Returns the path already quoted, ready to go into a command line.
    std::string hexFile(const std::string& name, const Bytes& image, std::uint32_t end = kCodeSize) {
        writeFile(dir.file(name), intelHexText(image, end));
        return quoted(dir.file(name));
    }
    static Bytes newStyleImage(NewStyle info = {}) {
        // The image gets new-style info and a test pattern from 0x2000 up to 0x2200.
        Bytes image = blankImage();
        putNewStyleInfo(image, info);
        putPattern(image, 0x2000, 0x2200);
        return image;
    }
};

bool containsText(const std::vector<std::string>& out, const std::string& wanted) {
    return std::ranges::any_of(out, [&](const std::string& l) { return text(l) == wanted; });
}

}  // namespace

TEST_F(CliTest, InfoPrintsTheFromFileColumn) {
    Bytes image = newStyleImage();
    const std::string file = hexFile("fw.hex", image);
    // As loaded with "Add checksum" on: the checksum is added in memory.
    const std::uint16_t checksum = info::addChecksum(image, kCodeSize);

    const Result r = run("info " + file);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // The info column is the last six output lines.
    const std::vector<std::string> column(r.out.end() - 6, r.out.end());
    EXPECT_EQ(column, (std::vector<std::string>{"Software version number: 2.1.14", "Software type number: 291",
                                                "Hardware type number: 1025", "Stored checksum: Not stored",
                                                "Calculated checksum: " + hex(checksum, 4),
                                                "KelmCC protocol version: 4"}));
}

TEST_F(CliTest, InfoRefusesWhatARunWouldRefuse) {
    // Unsupported protocol version: a transcript line and a message box.
    const Result protocol = run("info " + hexFile("p5.hex", newStyleImage({.protocolVersion = 5})));
    EXPECT_EQ(protocol.exitCode, 1);
    EXPECT_TRUE(containsText(protocol.out, "File contains unsupported protocol version: 5"));
    EXPECT_TRUE(protocol.err.starts_with("Operation failed!\nFile contains an unsupported protocol version.")) << protocol.err;
    // The column is still printed after the refusal, with the version found in the file.
    EXPECT_EQ(protocol.out.back(), "KelmCC protocol version: 5");

    writeFile(dir.file("text.hex"), "not a firmware file\n");
    const Result text = run("info " + quoted(dir.file("text.hex")));
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_TRUE(containsText(text.out, "Error reading firmware file: " + dir.file("text.hex")));
    // Where the file cannot be read, the version shows as "---".
    EXPECT_EQ(text.out.back(), "KelmCC protocol version: ---");
}

TEST_F(CliTest, InfoVerifiesAMultiFile) {
    Sf2Spec spec;
    spec.fileName = "pack.sf2";
    spec.blocks.resize(1);
    spec.blocks[0].data.assign(64, 0x5A);
    writeFile(dir.file("pack.sf2"), BuildSf2(spec));
    const Result good = run("--debug-level 2 info " + quoted(dir.file("pack.sf2")));
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_TRUE(containsText(good.out, "SF2 file data block count: 1"));

    // Only the case of the name changes, and this is enough for the program to reject the name
    // checksum.
    std::filesystem::rename(dir.file("pack.sf2"), dir.file("Pack.sf2"));
    const Result renamed = run("info " + quoted(dir.file("Pack.sf2")));
    EXPECT_EQ(renamed.exitCode, 1);
    EXPECT_TRUE(containsText(renamed.out, "Error: SF2 file name checksum incorrect. File name change is not permitted!"));
}

TEST_F(CliTest, CreateCommandsNeedExpertLevelTwo) {
    Bytes image = blankImage();
    putOldStyleInfo(image);
    putPattern(image, 0x2000, 0x2100);
    const std::string file = hexFile("App.HEX", image, 0xF000);

    const Result locked = run("create-sfd " + file);
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_TRUE(locked.out.empty());
    EXPECT_NE(locked.err.find("Kelm Expert mode level 2"), std::string::npos);

    // "tamber" differs from "Tamber" only in case, and is refused.
    const Result wrong = run("--expert-password tamber create-sfd " + file);
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.err.starts_with("Incorrect password\n"));

    struct Case {
        const char* command;
        const char* output;
        const char* success;
    };
    // Each command writes its output beside the input, named from App.HEX in lower case.
    for (const Case& c : {Case{"create-sfd", "app.sfd", "SFD file creation completed successfully."},
                          Case{"create-sfb", "app.sfb", "SFB file creation completed successfully."},
                          Case{"create-sfl", "app.sfl", "SFL file creation completed successfully."}}) {
        const Result r = run(std::string("--expert-password Tamber ") + c.command + " " + file);
        EXPECT_EQ(r.exitCode, 0) << c.command;
        EXPECT_EQ(r.err, "Warning: You are now in Kelm Expert mode level 2!\n");
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(text(r.out.back()), c.success);
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.file(c.output))) << c.output;
    }

    writeFile(dir.file("app.s28"), sRecordText(image, 2, 0xF000));
    // An S-record file with the .s28 extension is refused by create-sfb.
    const Result s28 = run("--expert-password Tamber create-sfb " + quoted(dir.file("app.s28")));
    EXPECT_EQ(s28.exitCode, 1);
    EXPECT_EQ(text(s28.out.back()), "Error: Incorrect file selected. Must be a hex, s19 or bnk file!");
}

TEST_F(CliTest, UsageAndLevels) {
    const Result help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"info FIRMWARE", "create-sfd", "create-sfb", "create-sfl", "--debug-level",
                             "--expert-password", "--yes"}) {
        const bool found = std::ranges::any_of(help.out, [&](const std::string& l) { return l.find(word) != std::string::npos; });
        EXPECT_TRUE(found) << word;
    }
    for (const char* bad : {"", "info", "frobnicate x", "info a b", "--debug-level 5 info x", "--debug-level",
                            "--colour info x"})
        EXPECT_EQ(run(bad).exitCode, 2) << bad;

    // Levels 3 and 4 only at expert level 2, as in the window.
    const std::string file = hexFile("fw.hex", newStyleImage());
    // Without expert level 2, level 4 is lowered to 2, and stderr says so.
    const Result plain = run("--debug-level 4 info " + file);
    EXPECT_NE(plain.err.find("using 2"), std::string::npos);
    EXPECT_FALSE(containsText(plain.out, "No Extended Linear Adress info exists."));
    const Result expert = run("--expert-password Tamber --debug-level 3 info " + file);
    EXPECT_TRUE(containsText(expert.out, "No Extended Linear Adress info exists."));
}
