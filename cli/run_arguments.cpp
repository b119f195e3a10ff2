/*
 * Turns the words of `tarrock-cli run` into RunArguments, stopping at the first bad word after
 * writing one line to `err`. Options that take a value consume the argument after them. Check box
 * options are mapped through kBoxOptions to the main window's field names. Every word not starting
 * with "--" counts as the project file, and exactly one must be given. Repeatable options (check
 * boxes, --set, --port) append in command-line order, while a repeated single-value option keeps
 * its last value.
 */
#include "cli/run_arguments.h"

#include <charconv>
#include <ostream>

#include "app/port_names.h"

namespace tarrock::cli {

namespace {

// The whole text must be a decimal int of at least `min`: "3" gives 3, while "", "3x", " 3", "+3"
// and values too large for int give nothing.
std::optional<int> parseCount(std::string_view text, int min) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < min) return std::nullopt;
    return value;
}

// The main check boxes by their option.
constexpr std::pair<std::string_view, std::string_view> kBoxOptions[] = {
    {"--read-config", "ReadConfigBox"},
    {"--write-config", "WriteConfigBox"},
    {"--update-firmware", "WriteFirmwareBox"},
    {"--repeat", "repeatBox"},
};

}  // namespace

std::optional<RunArguments> parseRunArguments(std::span<const std::string_view> args, std::ostream& err) {
    RunArguments a;
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // The option's value: the next argument.
        const auto value = [&]() -> std::optional<std::string_view> {
            // Advancing `i` here makes the outer loop skip the consumed value; at the last
            // argument nothing is consumed and the caller reports the value as missing.
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        const auto missing = [&](std::string_view what) {
            err << "tarrock-cli: " << arg << " needs " << what << "\n";
            return std::nullopt;
        };
        // Each match appends, so a check box option given twice is listed twice.
        bool box = false;
        for (const auto& [option, field] : kBoxOptions)
            if (arg == option) {
                a.boxes.emplace_back(field);
                box = true;
            }
        if (box) continue;
        if (arg == "--port") {
            const std::optional<std::string_view> v = value();
            if (!v || v->empty()) return missing("a device");
            // Ports that samePortName treats as the same device are refused, so no device is
            // listed twice.
            for (const std::string& given : a.ports)
                if (samePortName(given, *v)) {
                    err << "tarrock-cli: --port " << *v << " is given twice\n";
                    return std::nullopt;
                }
            a.ports.emplace_back(*v);
        } else if (arg == "--expert-password" || arg == "--password" || arg == "--preprogramming") {
            const std::optional<std::string_view> v = value();
            if (!v) return missing("a value");
            // The three text options share one branch; a repeated one overwrites the earlier
            // value, and an empty value is accepted here.
            std::optional<std::string>& target = arg == "--expert-password" ? a.expertPassword
                                                 : arg == "--password"       ? a.password
                                                                             : a.preprogramming;
            target = std::string(*v);
        } else if (arg == "--set") {
            const std::optional<std::string_view> v = value();
            // Splits at the first '=': "a=b=c" gives field "a" and value "b=c", "a=" gives an
            // empty value, and "=b" or a value with no '=' is refused.
            const std::size_t eq = v ? v->find('=') : std::string_view::npos;
            if (eq == std::string_view::npos || eq == 0) return missing("FIELD=VALUE");
            a.settings.emplace_back(std::string(v->substr(0, eq)), std::string(v->substr(eq + 1)));
        } else if (arg == "--debug-level") {
            const std::optional<std::string_view> v = value();
            const std::optional<int> level = v ? parseCount(*v, 0) : std::nullopt;
            // parseCount already refuses negatives; this caps the level at 4, so "5" is refused.
            if (!level || *level > 4) return missing("a number from 0 to 4");
            a.debugLevel = level;
        } else if (arg == "--units") {
            const std::optional<std::string_view> v = value();
            const std::optional<int> units = v ? parseCount(*v, 1) : std::nullopt;
            if (!units) return missing("a number from 1");
            a.units = static_cast<unsigned>(*units);
        } else if (arg == "--product") {
            const std::optional<std::string_view> v = value();
            const std::optional<int> index = v ? parseCount(*v, 0) : std::nullopt;
            if (!index) return missing("an index from 0");
            a.product = index;
        } else if (arg == "--merge") {
            const std::optional<std::string_view> v = value();
            if (!v || (*v != "keep" && *v != "take")) return missing("keep or take");
            a.keepUserValues = *v == "keep";
        } else if (arg == "--yes") {
            a.answerYes = true;
        } else if (arg == "--json") {
            a.json = true;
        } else if (arg.starts_with("--")) {
            err << "tarrock-cli: unknown option " << arg << " for run\n";
            return std::nullopt;
        } else {
            words.push_back(arg);
        }
    }
    // Zero words and two words (say a second project path) both end here.
    if (words.size() != 1) {
        err << "tarrock-cli: run needs one project file: tarrock-cli run PROJECT.prj [options]\n";
        return std::nullopt;
    }
    a.project = std::filesystem::path(words[0]);
    return a;
}

}  // namespace tarrock::cli
