/*
 * Console version of EchoOff and inputIsTerminal: the constructor saves the input handle and mode
 * and clears ENABLE_ECHO_INPUT, and the destructor sets the saved mode back; when GetConsoleMode
 * fails, saved_ stays empty and nothing changes.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <io.h>

#include <cstdio>

#include "cli/terminal_password.h"

namespace tarrock::cli {

struct EchoOff::Saved {
    HANDLE input;
    DWORD mode;
};

EchoOff::EchoOff() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (!::GetConsoleMode(input, &mode)) return;  // not a console
    saved_ = std::make_unique<Saved>(Saved{input, mode});
    ::SetConsoleMode(input, mode & ~DWORD{ENABLE_ECHO_INPUT});
}

EchoOff::~EchoOff() {
    if (saved_) ::SetConsoleMode(saved_->input, saved_->mode);
}

bool inputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

}  // namespace tarrock::cli
