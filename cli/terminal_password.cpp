/*
 * Prompts on standard error, reads one line with echo off, then writes the newline that the hidden
 * Enter did not show; end of input gives nothing.
 */
#include "cli/terminal_password.h"

#include <iostream>

namespace tarrock::cli {

std::optional<std::string> askSecret(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    std::string line;
    bool got = false;
    {
        const EchoOff quiet;
        got = static_cast<bool>(std::getline(std::cin, line));
    }
    std::cerr << '\n';
    if (!got) return std::nullopt;
    return line;
}

}  // namespace tarrock::cli
