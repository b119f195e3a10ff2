#pragma once
// Reading a number at the start of an operator's or a file's text: an optional run
// of blanks, an optional sign, then decimal digits up to the first other character.
// Used for port names, serial numbers, label counts and dates.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarrock {

// The number, or nullopt when no digit follows the blanks and sign. Digits beyond
// the range of 64 bits wrap (the callers keep only their low bits).
inline std::optional<std::int64_t> leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (negative) value = ~value + 1;
    return static_cast<std::int64_t>(value);
}

// leadingInteger, with 0 when there are no digits.
inline std::int64_t leadingIntegerOrZero(std::string_view text) { return leadingInteger(text).value_or(0); }

}  // namespace tarrock
