/*
 * Sets up a Link over a serial port whose backend is a ScriptedTarget, all timed by one FakeClock
 * through one event loop, with TargetCommands layered on the link. Transcript lines land in a Memo
 * and message boxes in Boxes, so tests assert on text instead of a display. Members are built in
 * declaration order, and each is declared after everything it takes.
 */
#pragma once
// A link wired to a scripted target on a FakeClock, with the transcript captured.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "link/commands.h"
#include "link/link.h"
#include "scripted_target.h"

namespace tarrock::test {

// The memo: transcript lines without their time stamp, and the echoed characters.
struct Memo : TranscriptView {
    std::vector<std::string> lines;
    std::string echoed;
    void addTranscriptLine(const std::string& line) override {
        // Drops everything up to and including the first ": ", so "STAMP: Target is not
        // responding." is kept as "Target is not responding."; a line without that separator is
        // kept whole.
        const auto stamp = line.find(": ");
        lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
    }
    void appendTranscriptText(std::string_view text) override { echoed += text; }
};

struct Boxes : MessageBoxes {
    std::vector<std::string> shown;
    void messageBox(const std::string& text, const std::string& caption) override {
        shown.push_back(caption + ": " + text);
    }
    // Always answers yes, so a command that asks for confirmation goes ahead.
    bool askYesNo(const std::string&, const std::string&) override { return true; }
};

class LinkTest : public ::testing::Test {
protected:
    LinkTest() {
        transcript.setView(&memo);
        port.Open();
        RunFlag = true;
    }

    // The last `n` transcript lines.
    std::vector<std::string> lastLines(std::size_t n) const {
        // Clamps to the start when there are fewer than n lines: with 3 lines, lastLines(4)
        // returns all 3.
        const std::size_t from = memo.lines.size() > n ? memo.lines.size() - n : 0;
        return {memo.lines.begin() + static_cast<std::ptrdiff_t>(from), memo.lines.end()};
    }
    bool wrote(const std::string& line) const {
        return std::find(memo.lines.begin(), memo.lines.end(), line) != memo.lines.end();
    }

    FakeClock clock;
    EventLoop loop{clock};
    std::uint8_t debugLevel = 4;
    Transcript transcript{clock, debugLevel};
    Memo memo;
    SessionOptions options;
    std::unique_ptr<ScriptedTarget> owned = std::make_unique<ScriptedTarget>(loop);
    // Bound before `port` takes ownership; moving the unique_ptr leaves the object in place, so
    // the reference stays usable.
    ScriptedTarget& target = *owned;
    TSerialPort port{loop, std::move(owned)};
    // Starts false and is raised only in the constructor body; tests clear it to make the link
    // stop waiting.
    bool RunFlag = false;
    Link link{loop, port, transcript, options, RunFlag};
    Boxes boxes;
    ProgressBars progress;
    TargetCommands commands{link, boxes, progress};
};

}  // namespace tarrock::test
