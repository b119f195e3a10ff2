#pragma once
// The arguments of `tarrock-cli run PROJECT.prj [options]`: what an operator would
// do in the window before pressing Start, in the order the run applies them.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarrock::cli {

struct RunArguments {
    std::filesystem::path project;                // loaded as File > Open Project would
    std::optional<std::string> expertPassword;    // the Expert mode dialog
    std::vector<std::string> boxes;               // main check boxes to tick, by field name
    std::vector<std::pair<std::string, std::string>> settings;  // --set FIELD=VALUE, in order
    std::optional<int> debugLevel;                // the Debug level dialog
    std::optional<std::string> password;          // the logon password
    // Devices instead of the one "COMn" names; more than one: one lane per port.
    std::vector<std::string> ports;
    bool json = false;                            // events as JSON lines instead of text
    std::optional<unsigned> units;                // with Repeat: end after this many good units
    // Production mode.
    std::optional<int> product;                   // index into the product list
    std::optional<std::string> preprogramming;    // "None" or an option name
    bool keepUserValues = true;                   // "Merge control" without a terminal
    bool answerYes = false;                       // other questions without a terminal
};

// The words after "run" (options may also stand before it). Nothing after telling
// `err` what is wrong.
std::optional<RunArguments> parseRunArguments(std::span<const std::string_view> args, std::ostream& err);

}  // namespace tarrock::cli
