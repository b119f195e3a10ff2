#pragma once
// Asking for the logon password on the operator's terminal, without echo. The
// terminal's side lives in one file per platform.

#include <memory>
#include <optional>
#include <string>

namespace tarrock::cli {

// Whether standard input is a terminal an operator can type on.
bool inputIsTerminal();

// Writes `prompt` to standard error and reads one line from the terminal on
// standard input with echo off; nothing when the input ends first.
std::optional<std::string> askSecret(const std::string& prompt);

// The terminal on standard input does not echo while this lives (nothing changes
// when the input is no terminal).
class EchoOff {
public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace tarrock::cli
