#pragma once
// What a command of tarrock-cli works with: the operator's options, the transcript
// (printed to stdout, one line each), the "From file" labels and message boxes
// (their texts printed to stderr). One instance per program run.

#include <iosfwd>
#include <string>

#include "base/clock.h"
#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/firmware_image.h"

namespace tarrock::cli {

// Exit codes of every command (kCancelled: a run was cancelled or stopped).
enum ExitCode : int { kAccepted = 0, kRefused = 1, kUsageError = 2, kCancelled = 130 };

// Transcript lines as the window shows them, one per output line. Characters the
// unit sends while the run waits for it (echoed into the memo) are shown as text:
// printable characters and line ends as they are, any other byte as '.', and the
// next transcript line starts on a line of its own.
class StreamTranscriptView final : public TranscriptView {
public:
    explicit StreamTranscriptView(std::ostream& out) : out_(out) {}
    void addTranscriptLine(const std::string& line) override;
    void appendTranscriptText(std::string_view text) override;
    // Put before every line (a gang's "[all] " for the lines of no single lane).
    std::string prefix;

private:
    std::ostream& out_;
    bool lineOpen_ = false;  // echoed text without its line end
};

// Message boxes without a window: the text goes to `out`; questions get the answer
// chosen on the command line.
class StreamMessageBoxes final : public MessageBoxes {
public:
    StreamMessageBoxes(std::ostream& out, bool answer) : out_(out), answer_(answer) {}
    void messageBox(const std::string& text, const std::string& caption) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;

private:
    std::ostream& out_;
    bool answer_;
};

struct CliSession {
    CliSession(std::ostream& out, std::ostream& err, bool answerYes);
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    // The main window's rules: the expert password opens its level and says so in a
    // message box (a wrong one leaves level 0: "Incorrect password"); debug levels
    // above 2 need expert level 2 and are lowered to 2 otherwise.
    void enterExpertPassword(const std::string& password);
    void setDebugLevel(int level);
    ImageFileContext imageContext() { return {transcript, options, fromFile, boxes}; }

    std::ostream& out;  // transcript and command results
    std::ostream& err;  // message boxes and usage errors
    SystemClock clock;
    SessionOptions options;
    StreamTranscriptView view;
    Transcript transcript{clock, options.DebugLevel};
    StreamMessageBoxes boxes;
    IdentityColumn fromFile;
};

}  // namespace tarrock::cli
