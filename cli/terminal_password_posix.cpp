/*
 * Turns echo off by clearing ECHO in standard input's terminal settings and restores the saved
 * copy on destruction; when tcgetattr fails, as off a terminal, saved_ stays empty and nothing
 * changes.
 */
#include <termios.h>
#include <unistd.h>

#include "cli/terminal_password.h"

namespace tarrock::cli {

struct EchoOff::Saved {
    termios settings{};
};

EchoOff::EchoOff() {
    termios settings{};
    if (tcgetattr(STDIN_FILENO, &settings) != 0) return;
    saved_ = std::make_unique<Saved>(Saved{settings});
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &settings);
}

EchoOff::~EchoOff() {
    if (saved_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_->settings);
}

bool inputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

}  // namespace tarrock::cli
