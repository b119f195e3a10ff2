/*
 * Splits off the file name after the last separator (on Windows also backslash and the drive
 * colon) and tests or cuts extensions inside it; findExtension looks for the lower-case form and
 * its upper-cased copy and keeps the earlier hit.
 */
#include "files/file_name.h"

#include <algorithm>
#include <cctype>

namespace tarrock {

namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/:";
#else
constexpr std::string_view kSeparators = "/";
#endif

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Earliest position of `lowerExtension` in either case within `name`; npos if none.
std::size_t findExtension(std::string_view name, std::string_view lowerExtension) {
    // npos is the largest size_t, so min keeps any hit; e.g. ".bnk" in "a.BNK.bnk" is found
    // upper-case at 1 and lower-case at 5, giving 1.
    return std::min(name.find(lowerExtension), name.find(upper(lowerExtension)));
}

}  // namespace

std::size_t fileNameStart(std::string_view path) {
    const std::size_t last = path.find_last_of(kSeparators);
    return last == std::string_view::npos ? 0 : last + 1;
}

bool fileNameContains(std::string_view path, std::string_view lowerExtension) {
    return findExtension(path.substr(fileNameStart(path)), lowerExtension) != std::string_view::npos;
}

bool fileNameContainsAny(std::string_view path, std::span<const std::string_view> lowerExtensions) {
    return std::any_of(lowerExtensions.begin(), lowerExtensions.end(),
                       [&](std::string_view e) { return fileNameContains(path, e); });
}

std::string replaceExtension(std::string_view path, std::span<const std::string_view> lowerExtensions,
                             std::string_view newEnding) {
    const std::size_t start = fileNameStart(path);
    std::size_t cut = std::string_view::npos;
    // The earliest hit of any extension wins; e.g. "fw/app.bnk.hex" with .hex and .bnk and ending
    // ".sfd" gives "fw/app.sfd".
    for (std::string_view e : lowerExtensions) cut = std::min(cut, findExtension(path.substr(start), e));
    // start + cut turns the offset within the name back into an offset within the whole path.
    std::string out(cut == std::string_view::npos ? path : path.substr(0, start + cut));
    out += newEnding;
    return out;
}

std::string lowerCaseFileName(std::string_view path) {
    std::string out(path);
    for (std::size_t i = fileNameStart(path); i < out.size(); ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    return out;
}

}  // namespace tarrock
