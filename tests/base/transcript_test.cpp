/*
 * Checks how Transcript formats, filters and routes its lines. Each line goes to a view that
 * records what it gets, and can go to a log file in a per-process temporary folder. The fixture
 * fixes the time zone and the clock, so time stamps can be compared as text. The debug level is a
 * fixture field that tests change after the transcript is built, expecting the transcript to see
 * the change.
 */
#include "base/transcript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "base/platform.h"
#include "tests/platform/line_ends.h"
#include "tests/platform/test_platform.h"

using namespace tarrock;

namespace {

// Records the view calls: whole transcript lines in order, and echoed text joined as it arrives.
struct Memo : TranscriptView {
    std::vector<std::string> lines;
    std::string text;
    void addTranscriptLine(const std::string& line) override { lines.push_back(line); }
    void appendTranscriptText(std::string_view t) override { text += t; }
};

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TranscriptTest : ::testing::Test {
    TranscriptTest() {
        // Fixing the zone makes the fixed clock format the same local time on every machine.
        test::useTimeZone("UTC");
        transcript.setView(&memo);
    }
    ~TranscriptTest() override { std::filesystem::remove_all(dir); }
    FakeClock clock{WallTime{} + std::chrono::seconds(1584185025)};  // 2020-03-14 11:23:45 UTC
    std::uint8_t debugLevel = 0;
    Transcript transcript{clock, debugLevel};
    Memo memo;
    // The process id in the name keeps test runs in parallel from sharing one folder; the
    // destructor removes it.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("tarrock-transcript-" + std::to_string(tarrock::currentProcessId()));
};

}  // namespace

TEST_F(TranscriptTest, LineCarriesDateTimeAndText) {
    transcript.write(0, "Operation cancelled by user");
    ASSERT_EQ(memo.lines.size(), 1u);
    EXPECT_EQ(memo.lines[0], "2020-03-14 11:23:45: Operation cancelled by user");
}

TEST_F(TranscriptTest, LinesAboveTheDebugLevelAreDropped) {
    debugLevel = 2;
    for (int level = 0; level <= 4; ++level) transcript.write(level, "L" + std::to_string(level));
    // With debug level 2, only levels 0, 1 and 2 pass, so L2 is the third and last line.
    ASSERT_EQ(memo.lines.size(), 3u);
    EXPECT_NE(memo.lines[2].find("L2"), std::string::npos);
}

TEST_F(TranscriptTest, LogFileGetsLinesAndEmptyTextGivesTwoLineEnds) {
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(transcript.setLogging(true, dir));
    EXPECT_TRUE(transcript.loggingToFile());
    transcript.write(0, "");
    transcript.write(0, "done");
    // Returns false here: the result reports whether logging is on afterwards, not whether the
    // call worked.
    EXPECT_FALSE(transcript.setLogging(false, dir));
    // Written after logging stopped, so it reaches the view but not the file.
    transcript.write(0, "after");

    EXPECT_EQ(memo.lines[1], " ");  // the empty text: one blank, no time stamp
    const std::string name = (dir / "tarrock.log").string();
    // The log holds the start line, the empty text as two bare line ends, "done" and the stop
    // line; "after" is absent.
    EXPECT_EQ(test::withLfLineEnds(slurp(dir / "tarrock.log")),
              "2020-03-14 11:23:45: Starting logging to file: " + name + "\n" + "\n\n" +
                  "2020-03-14 11:23:45: done\n" + "2020-03-14 11:23:45: Stopping logging to file: " + name + "\n");
}

TEST_F(TranscriptTest, LogFileThatCannotOpenLeavesLoggingOff) {
    // The folder does not exist, so the log cannot be opened and the failure is reported as the
    // only line.
    EXPECT_FALSE(transcript.setLogging(true, dir / "missing" / "deeper"));
    EXPECT_FALSE(transcript.loggingToFile());
    ASSERT_EQ(memo.lines.size(), 1u);
    EXPECT_NE(memo.lines[0].find(": Could not start logging to file: "), std::string::npos);
}

TEST_F(TranscriptTest, EchoedTextIsPrecededByALineBreakAfterATranscriptLine) {
    transcript.write(0, "File last data sector: 208");
    transcript.echo("Loader");
    transcript.echo(" 1.2\n");
    transcript.echo("");
    transcript.write(0, "Next");
    transcript.echo("more");
    // Trace: after the first line, "Loader" gets a leading "\n"; " 1.2\n" and the empty echo add
    // nothing more; after "Next", "more" gets another "\n".
    EXPECT_EQ(memo.text, "\nLoader 1.2\n\nmore");
    EXPECT_EQ(memo.lines.size(), 2u);
}

TEST_F(TranscriptTest, LastResultTextIsTheLastNonEmptyLevelZeroLine) {
    transcript.write(0, "Flash verify failed at sector: 17");
    transcript.write(1, "detail");
    transcript.write(0, "");
    // Neither the level 1 line nor the empty level 0 line replaces the result text.
    EXPECT_EQ(transcript.lastResultText(), "Flash verify failed at sector: 17");
}
