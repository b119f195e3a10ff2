#pragma once
// Asking for the logon password on the operator's terminal, without echo.

#include <optional>
#include <string>

namespace tarrock::cli {

// Whether standard input is a terminal an operator can type on.
bool inputIsTerminal();

// Writes `prompt` to standard error and reads one line from the terminal on
// standard input with echo off; nothing when the input ends first.
std::optional<std::string> askSecret(const std::string& prompt);

}  // namespace tarrock::cli
