#pragma once
// Extension tests and derived file names. Both look at the file name only (the last
// path component): a folder such as "/fw/r2.hexfiles/" or "v2.bnk/" never decides a
// format, and the folder part of a derived name is kept exactly as given.
// An extension matches in all-lower or all-upper case ("app.hex", "APP.HEX"), never
// mixed ("app.Hex"), and anywhere in the file name ("app.bnk.hex" contains ".bnk").
// Tests that accept any case pass lowerCaseFileName(path).

#include <span>
#include <string>
#include <string_view>

namespace tarrock {

// Offset at which the file name of `path` starts (after the last separator).
std::size_t fileNameStart(std::string_view path);

// Whether the file name of `path` contains `lowerExtension` (such as ".hex") in
// all-lower or all-upper case.
bool fileNameContains(std::string_view path, std::string_view lowerExtension);

// Whether the file name contains any of `lowerExtensions`.
bool fileNameContainsAny(std::string_view path, std::span<const std::string_view> lowerExtensions);

// `path` with its file name cut at the earliest of `lowerExtensions` (matched as
// above) and `newEnding` appended; without a match, `newEnding` is appended to the
// whole name. The folder part is never changed.
std::string replaceExtension(std::string_view path, std::span<const std::string_view> lowerExtensions,
                             std::string_view newEnding);

// `path` with its file name (not its folder) in lower case (ASCII letters).
std::string lowerCaseFileName(std::string_view path);

}  // namespace tarrock
