#pragma once
// A transcript for tests: keeps the text of every line shown (without the date and
// time), at a debug level the test chooses.

#include <algorithm>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/transcript.h"

namespace tarrock::test {

class TranscriptLines : public TranscriptView {
    FakeClock clock_;
    std::uint8_t level_;

public:
    explicit TranscriptLines(std::uint8_t level = 4) : level_(level) { transcript.setView(this); }

    Transcript transcript{clock_, level_};
    std::vector<std::string> lines;

    void addTranscriptLine(const std::string& line) override {
        // "yyyy-MM-dd HH:mm:ss: " precedes every text; an empty line arrives as " ".
        lines.push_back(line == " " ? std::string() : line.substr(line.find(": ") + 2));
    }
    void appendTranscriptText(std::string_view) override {}

    void setLevel(std::uint8_t level) { level_ = level; }
    bool contains(const std::string& text) const { return std::ranges::find(lines, text) != lines.end(); }
    // The lines that start with "Error" or "Warning", in order.
    std::vector<std::string> problems() const {
        std::vector<std::string> found;
        for (const std::string& l : lines)
            if (l.starts_with("Error") || l.starts_with("Warning")) found.push_back(l);
        return found;
    }
};

}  // namespace tarrock::test
