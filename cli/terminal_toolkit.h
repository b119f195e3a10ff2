#pragma once
// The main window's toolkit on a terminal: transcript lines go to the output
// stream as the memo shows them, message boxes to the error stream, and questions
// are asked on the terminal when there is one. Without a terminal the VX "Merge
// control" question gets the answer chosen on the command line (keep the user's
// value or take the file's) and other questions the --yes answer. Dialogs are not
// shown (HeadlessToolkit's rules: option dialogs close with OK, others cancel).

#include <functional>
#include <iosfwd>

#include "app/headless_toolkit.h"
#include "cli/cli_session.h"

namespace tarrock::cli {

class TerminalToolkit final : public HeadlessToolkit {
public:
    // `interactive`: questions are read from `in` (a terminal).
    TerminalToolkit(std::ostream& out, std::ostream& err, std::istream& in, bool interactive, bool keepUserValues,
                    bool answerYes);

    void messageBox(const std::string& text, const std::string& caption) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    void memoLineAdded(const std::string& line) override { view_.addTranscriptLine(line); }
    void memoTextAppended(std::string_view text) override { view_.appendTranscriptText(text); }
    void memoCleared() override {}
    void stateChanged() override {
        HeadlessToolkit::stateChanged();
        if (onStateChanged) onStateChanged();
    }

    // Called whenever the window's state changes (e.g. to show the Connect dialog's text).
    std::function<void()> onStateChanged;
    // Put before every transcript line and message box text.
    void setLinePrefix(const std::string& prefix) { view_.prefix = prefix; }

private:
    StreamTranscriptView view_;
    std::ostream& err_;
    std::istream& in_;
    bool interactive_;
    bool keepUserValues_;
    bool answerYes_;
};

}  // namespace tarrock::cli
