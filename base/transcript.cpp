/*
 * Sends transcript lines to the view and the log file, and echoes unit output into the view. A
 * write closes any open echo line, and setLogging reports its own changes through write().
 */
#include "base/transcript.h"

#include "base/format.h"

namespace tarrock {

void Transcript::write(int level, std::string_view text) {
    // Recorded before the level check.
    if (level == 0 && !text.empty()) lastResultText_ = text;
    if (debugLevel_ < level) return;
    // A transcript line ends the echoed text, so the next echo() starts with a line break.
    echoLineOpen_ = false;
    const WallTime now = clock_.wallNow();
    std::string line = shortDate(now) + " " + longTime(now) + ": ";
    line += text;
    // An empty text gives the view a line of one blank with no time stamp.
    if (view_) view_->addTranscriptEntry(level, text, text.empty() ? std::string(" ") : line);
    if (loggingToFile_) {
        logFile_ << (text.empty() ? std::string("\n") : line) << '\n';
        logFile_.flush();  // a crash must not lose what was already shown
    }
}

void Transcript::echo(std::string_view text) {
    if (text.empty() || !view_) return;
    if (echoLineOpen_) {
        view_->appendTranscriptText(text);
    } else {
        view_->appendTranscriptText("\n" + std::string(text));
        echoLineOpen_ = true;
    }
}

bool Transcript::setLogging(bool on, const std::filesystem::path& appDir) {
    const std::filesystem::path name = logFileName(appDir);
    if (on) {
        if (loggingToFile_) return true;
        // Appending keeps the lines of earlier runs in the file.
        logFile_.open(name, std::ios::out | std::ios::app);
        if (!logFile_.is_open()) {
            logFile_.clear();
            // Written while logging is still off, so it reaches only the view.
            write(0, "Could not start logging to file: " + name.string());
            return false;
        }
        loggingToFile_ = true;
        logName_ = name;
        // Written after loggingToFile_ is set, so this notice is logged too.
        write(0, "Starting logging to file: " + name.string());
        return true;
    }
    // Written before the close, so the stop notice is the last logged line.
    if (loggingToFile_) write(0, "Stopping logging to file: " + logName_.string());
    logFile_.close();
    logFile_.clear();
    loggingToFile_ = false;
    return false;
}

}  // namespace tarrock
