// The system's label printer on POSIX runs the CUPS client with an argument vector.
// A stand-in script records the arguments it gets and answers like lp.

#include "production/label_printer.h"

#include <gtest/gtest.h>

#include "tests/files/fixtures.h"
#include "tests/files/transcript_lines.h"

namespace tarrock::test {
namespace {

// Each test gets its own temporary folder, which holds both the fake lp script and the file where
// the script records its arguments.
class LpTest : public testing::Test {
protected:
    // A stand-in for lp that writes its arguments, one a line, to "args" and exits
    // with `exitCode`.
    std::string fakeLp(int exitCode) {
        const std::filesystem::path script = dir.path() / "lp";
        // The script's printf '%s\n' "$@" prints each argument on its own line exactly as
        // received, so arguments() shows how the printer split its command. The echo imitates lp's
        // reply, which must reach the transcript.
        writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir.path() / "args").string() +
                              "'\necho 'request id is Zebra-7 (1 file(s))'\nexit " + std::to_string(exitCode) + "\n");
        // The printer can only start the script if it is executable, and owner_all gives the owner
        // read, write and execute.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        return script.string();
    }
    std::string arguments() const {
        const Bytes bytes = readFile(dir.path() / "args");
        return {bytes.begin(), bytes.end()};
    }

    TempDir dir;
    TranscriptLines memo{1};
};

TEST_F(LpTest, TheFileNameReachesLpAsOneArgumentWhateverItHolds) {
    const std::string program = fakeLp(0);
    const std::unique_ptr<LabelPrinter> printer = makeSystemLabelPrinter(memo.transcript, program);
    // The name holds a space, both kinds of quote, a semicolon and $(...), any of which a shell
    // would split or run. Equal arguments prove that the name arrived as one argument.
    const std::filesystem::path label = dir.path() / "a b\"; rm -rf $(x) 'c'.txt";
    writeFile(label, "S201120345");

    EXPECT_TRUE(printer->print(label, "Zebra"));
    EXPECT_EQ(arguments(), "-d\nZebra\n" + label.string() + "\n");
    EXPECT_TRUE(memo.contains("request id is Zebra-7 (1 file(s))"));
    // commandText only displays the command. Each single quote in the name is shown as '\'' inside
    // single quotes, the usual POSIX shell quoting.
    EXPECT_EQ(printer->commandText(label, "Zebra"),
              program + " -d Zebra '" + dir.path().string() + "/a b\"; rm -rf $(x) '\\''c'\\''.txt'");

    // With an empty printer name the -d option and its value are dropped, so lp gets the file name
    // alone.
    EXPECT_TRUE(printer->print(label, ""));
    EXPECT_EQ(arguments(), label.string() + "\n") << "no printer named: lp's default printer";
    EXPECT_TRUE(memo.problems().empty());
}

TEST_F(LpTest, AFailingOrMissingCommandIsAFailure) {
    const std::filesystem::path label = dir.path() / "label.txt";
    writeFile(label, "x");
    const std::string failing = fakeLp(1);
    EXPECT_FALSE(makeSystemLabelPrinter(memo.transcript, failing)->print(label, ""));
    // A program that does not exist is reported as a failure to start, not as an exit code.
    const std::string missing = (dir.path() / "no-such-lp").string();
    EXPECT_FALSE(makeSystemLabelPrinter(memo.transcript, missing)->print(label, ""));
    EXPECT_EQ(memo.problems(),
              (std::vector<std::string>{"Error: " + failing + " ended with exit code 1",
                                        "Error: Could not start " + missing + ": No such file or directory"}));
}

}  // namespace
}  // namespace tarrock::test
