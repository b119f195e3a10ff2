#pragma once
// The run's transcript: one line per event with a level 0-4. Lines above the
// operator's debug level are dropped; the rest go to the window's memo and, while
// logging is on, to "tarrock.log" in the application directory.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace tarrock {

// Where the window shows the transcript (Memo1).
class TranscriptView {
public:
    virtual ~TranscriptView() = default;
    // Adds one line.
    virtual void addTranscriptLine(const std::string& line) = 0;
    // The same line with its level and its text without the time stamp, for views
    // that sort or forward lines; by default only the line is added.
    virtual void addTranscriptEntry(int level, std::string_view text, const std::string& line) {
        (void)level;
        (void)text;
        addTranscriptLine(line);
    }
    // Appends echoed characters to the end of the text; '\n' ends the current line.
    // A view starts the new line only when text follows, so a line break at the
    // end of an echo leaves no empty line before the next transcript line.
    virtual void appendTranscriptText(std::string_view text) = 0;
};

class Transcript {
public:
    // `debugLevel` is the operator's setting, read at every write.
    Transcript(const Clock& clock, const std::uint8_t& debugLevel) : clock_(clock), debugLevel_(debugLevel) {}

    void setView(TranscriptView* view) { view_ = view; }

    // WriteTranscript: "yyyy-MM-dd HH:mm:ss: text"; an empty text adds a line of one
    // blank to the memo and two line ends to the log file.
    void write(int level, std::string_view text);

    // Whether write(level, ...) would show anything: lets callers skip building
    // lines that would be dropped (per-byte traces).
    bool shows(int level) const { return debugLevel_ >= level; }

    // Text the unit prints while a run waits for it, shown in the memo only; '\n'
    // ends a line. Echoed text always starts on a line of its own: after a
    // transcript line the view is first given a '\n'.
    void echo(std::string_view text);

    // The text of the last non-empty level-0 line written: the result or the
    // failure reason of what ran last.
    const std::string& lastResultText() const { return lastResultText_; }

    // SetLogging: opens or closes the log file; returns whether logging is now on.
    bool setLogging(bool on, const std::filesystem::path& appDir);
    bool loggingToFile() const { return loggingToFile_; }

    static std::filesystem::path logFileName(const std::filesystem::path& appDir) { return appDir / "tarrock.log"; }

private:
    const Clock& clock_;
    const std::uint8_t& debugLevel_;
    TranscriptView* view_ = nullptr;
    bool echoLineOpen_ = false;  // the memo's text ends in echoed text
    std::string lastResultText_;
    bool loggingToFile_ = false;
    std::ofstream logFile_;
    std::filesystem::path logName_;
};

}  // namespace tarrock
