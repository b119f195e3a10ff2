#include "cli/terminal_password.h"

#include <iostream>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace tarrock::cli {

namespace {

// Echo off while it lives.
class EchoOff {
public:
#if defined(_WIN32)
    EchoOff() : handle_(GetStdHandle(STD_INPUT_HANDLE)) {
        if (GetConsoleMode(handle_, &saved_)) SetConsoleMode(handle_, saved_ & ~DWORD{ENABLE_ECHO_INPUT});
    }
    ~EchoOff() { SetConsoleMode(handle_, saved_); }

private:
    HANDLE handle_;
    DWORD saved_ = 0;
#else
    EchoOff() : active_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }

private:
    termios saved_{};
    bool active_;
#endif
public:
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

}  // namespace

bool inputIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

std::optional<std::string> askSecret(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    std::string line;
    bool got = false;
    {
        EchoOff quiet;
        got = static_cast<bool>(std::getline(std::cin, line));
    }
    std::cerr << '\n';
    if (!got) return std::nullopt;
    return line;
}

}  // namespace tarrock::cli
