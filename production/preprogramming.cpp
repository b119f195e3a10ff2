/*
 * Lists the files in a folder that may be pre-programming files, and turns those belonging to one
 * product into a sorted list of option names with no repeats. The listing only filters on a
 * leading "pp". preprogrammingOptions does the real matching, using the base that
 * splitProductNumber gives. preprogrammingFileName builds the name back from a unit key and an
 * option.
 */
#include "production/preprogramming.h"

#include <algorithm>

#include "production/product_catalogue.h"

namespace tarrock {

std::vector<std::string> listPreprogrammingFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // The loop stops at the first error from the iterator or from increment, so an unreadable
    // folder yields only the names gathered before that error.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        // An entry whose type cannot be read counts as not regular and is skipped, and its error
        // is dropped.
        if (!it->is_regular_file(typeError)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() >= 2 && (name[0] == 'p' || name[0] == 'P') && (name[1] == 'p' || name[1] == 'P'))
            names.push_back(name);
    }
    return names;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The option name of `name` ("pp-<base>-R<type>-<option>.cfg"), or nullopt when
// the name breaks that rule. `name` starts with "pp-" + base.
std::optional<std::string> optionName(std::string_view name, std::size_t afterBase) {
    // Both indices must lie inside the name. For base "1234" in "pp-1234-R5-abcdefgh.cfg",
    // afterBase is 7, name[7] is '-' and name[8] is 'R'.
    if (afterBase + 1 >= name.size() || name[afterBase] != '-' ||
        (name[afterBase + 1] != 'R' && name[afterBase + 1] != 'r'))
        return std::nullopt;
    // The search starts at the 'R', so it finds the dash after the hardware type. In the example
    // that dash is at index 10 and the tail is "abcdefgh.cfg".
    const std::size_t dash = name.find('-', afterBase + 1);
    if (dash == std::string_view::npos) return std::nullopt;
    std::string tail(name.substr(dash + 1));
    // Twelve characters is an 8-character option plus ".cfg". The tail is lower-cased first, so
    // ".CFG" is also accepted.
    if (tail.size() != 12) return std::nullopt;
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (tail.find(".cfg") == std::string::npos) return std::nullopt;
    return tail.substr(0, 8);
}

}  // namespace

PreprogrammingChoice preprogrammingOptions(const std::string& productNumber, const std::vector<std::string>& files) {
    PreprogrammingChoice choice;
    // Names are cut to 80 characters, the same limit splitProductNumber's callers apply.
    const std::string number = productNumber.substr(0, 80);
    const ProductNumberParts parts = splitProductNumber(number);
    if (!parts.Valid) return {false, number, {}};
    const std::string prefix = "pp-" + parts.Base;
    for (const std::string& file : files) {
        const std::string name = file.substr(0, 80);
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // For base "12", the file "pp-123-R5-..." is skipped because it belongs to product 123.
        if (name.size() > prefix.size() && isDigit(name[prefix.size()])) continue;  // a longer number
        const std::optional<std::string> option = optionName(name, prefix.size());
        // The first badly named file ends the search, and any options gathered before it are
        // dropped.
        if (!option) return {false, name, {}};
        choice.Options.push_back(*option);
    }
    // Files for several hardware types can share an option name, so the list is sorted and each
    // option is kept once.
    std::sort(choice.Options.begin(), choice.Options.end());
    choice.Options.erase(std::unique(choice.Options.begin(), choice.Options.end()), choice.Options.end());
    return choice;
}

std::string preprogrammingFileName(std::string_view unitKey, std::string_view option) {
    return "pp-" + std::string(unitKey) + "-" + std::string(option) + ".cfg";
}

}  // namespace tarrock
