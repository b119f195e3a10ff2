#include "cli/cli_session.h"

#include <algorithm>
#include <ostream>

#include "cli/expert_level.h"

namespace tarrock::cli {

namespace {

constexpr int kMaxDebugLevel = 4;
constexpr int kMaxDebugLevelBelowExpert2 = 2;

}  // namespace

void StreamTranscriptView::addTranscriptLine(const std::string& line) {
    // Unfinished echoed text gets its line end first.
    if (lineOpen_) out_ << '\n';
    lineOpen_ = false;
    // An empty transcript text arrives as one blank.
    out_ << prefix << (line == " " ? "" : line) << std::endl;
}

void StreamTranscriptView::appendTranscriptText(std::string_view text) {
    // A line break while no line is open is dropped, so echoed "ok\n\n" prints "ok" and one line
    // end. lineOpen_ records whether the last written character was not a line break.
    for (const char c : text) {
        // A line break ends echoed text; transcript lines end themselves.
        if (c == '\n' && !lineOpen_) continue;
        out_ << c;
        lineOpen_ = c != '\n';
    }
    // The flush makes partial echoed text visible at once.
    out_ << std::flush;
}

void StreamMessageBoxes::messageBox(const std::string& text, const std::string&) { out_ << text << '\n'; }

bool StreamMessageBoxes::askYesNo(const std::string& text, const std::string&) {
    // The chosen answer is echoed after the question.
    out_ << text << (answer_ ? " Yes" : " No") << '\n';
    return answer_;
}

CliSession::CliSession(std::ostream& outStream, std::ostream& errStream, bool answerYes)
    : out(outStream), err(errStream), view(outStream), boxes(errStream, answerYes) {
    transcript.setView(&view);
}

void CliSession::enterExpertPassword(const std::string& password) {
    const int level = expertLevelForPassword(password);
    // The level is stored even when it is 0, so a wrong password removes any level entered before.
    options.ExpertLevel = static_cast<std::uint8_t>(level);
    if (level == 0)
        boxes.messageBox("Incorrect password", "Expert mode");
    else
        boxes.messageBox("Warning: You are now in Kelm Expert mode level " + std::to_string(level) + "!",
                         "Expert mode");
}

void CliSession::setDebugLevel(int level) {
    // Expert level 2 allows 4, and every other level allows 2.
    const int allowed = options.ExpertLevel == 2 ? kMaxDebugLevel : kMaxDebugLevelBelowExpert2;
    if (level > allowed) err << "Debug level " << level << " needs Kelm Expert mode level 2; using " << allowed << ".\n";
    // Clamped to 0 through allowed. A request of 4 at expert level 1 warns and stores 2, and a
    // negative request stores 0.
    options.DebugLevel = static_cast<std::uint8_t>(std::clamp(level, 0, allowed));
}

}  // namespace tarrock::cli
