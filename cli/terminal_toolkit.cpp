/*
 * Shows the window's message boxes and yes/no questions on the error stream. askYesNo repeats its
 * [y/n] prompt on `in_` until y or n arrives, in either case; without a terminal, or once input
 * ends, it prints and returns a preset answer.
 */
#include "cli/terminal_toolkit.h"

#include <istream>
#include <ostream>
#include <string>

namespace tarrock::cli {

namespace {

constexpr std::string_view kMergeControl = "Merge control";

}  // namespace

TerminalToolkit::TerminalToolkit(std::ostream& out, std::ostream& err, std::istream& in, bool interactive,
                                 bool keepUserValues, bool answerYes)
    : view_(out), err_(err), in_(in), interactive_(interactive), keepUserValues_(keepUserValues), answerYes_(answerYes) {}

void TerminalToolkit::messageBox(const std::string& text, const std::string&) {
    err_ << view_.prefix << text << std::endl;
}

bool TerminalToolkit::askYesNo(const std::string& text, const std::string& caption) {
    err_ << caption << ": " << text;
    if (interactive_) {
        for (;;) {
            err_ << " [y/n] " << std::flush;
            std::string answer;
            if (!std::getline(in_, answer)) break;  // the terminal closed: answer as without one
            if (answer == "y" || answer == "Y") return true;
            if (answer == "n" || answer == "N") return false;
        }
    }
    // The merge question takes keepUserValues_ and any other caption takes answerYes_; e.g. "Merge
    // control" with keepUserValues_ true answers Yes even without --yes.
    const bool yes = caption == kMergeControl ? keepUserValues_ : answerYes_;
    err_ << (yes ? " Yes" : " No") << std::endl;
    return yes;
}

}  // namespace tarrock::cli
