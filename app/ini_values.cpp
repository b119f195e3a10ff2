/*
 * Converts project-file text to booleans, integers and serial numbers and back, falling back to
 * the caller's value when a key is missing or unreadable. The read functions fetch the raw string
 * from IniFile and hand it to the two parsers below. The write functions store decimal text,
 * booleans as "1" or "0".
 */
#include "app/ini_values.h"

#include <charconv>
#include <cmath>
#include <string>

#include "base/leading_number.h"

namespace tarrock {

std::optional<std::int64_t> parseIniInteger(std::string_view value) {
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    // Hex needs at least one character after the prefix once leading blanks and tabs are skipped,
    // so " 0x1F" gives 31, while a lone "0x" goes to leadingInteger.
    if (value.size() - i > 2 && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
        std::uint64_t hexValue = 0;
        const char* first = value.data() + i + 2;
        const char* last = value.data() + value.size();
        const auto [end, ec] = std::from_chars(first, last, hexValue, 16);
        if (end == first) return std::nullopt;
        if (ec == std::errc::result_out_of_range) return std::nullopt;
        // Characters after the hex digits are ignored, since only a missing first digit is
        // refused. Values above the int64 range pass through static_cast, so under C++20's modular
        // conversion "0xFFFFFFFFFFFFFFFF" comes back as -1.
        return static_cast<std::int64_t>(hexValue);
    }
    return leadingInteger(value);
}

std::uint32_t parseIniSerialNumber(std::string_view value) {
    std::string_view text = value;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // from_chars does not accept a leading '+', so one is dropped before parsing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::general);
    // Unlike the integer reader, the whole trimmed text must be a number: "12abc", empty text,
    // "inf" and "nan" all give 0.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) return 0;
    // Low 32 bits of the truncated value, without converting an out-of-range double.
    double low = std::fmod(std::trunc(number), 4294967296.0);
    // fmod keeps the sign of its dividend, so "-1" gives -1 here, and adding 2^32 turns it into
    // 4294967295.
    if (low < 0) low += 4294967296.0;
    return static_cast<std::uint32_t>(low);
}

bool readBool(const IniFile& ini, std::string_view section, std::string_view key, bool fallback) {
    const std::optional<std::string> value = ini.read(section, key);
    if (!value) return fallback;
    const std::optional<std::int64_t> number = parseIniInteger(*value);
    // A value that is present but not numeric, such as "yes", yields fallback rather than false.
    return number ? *number != 0 : fallback;
}

std::int64_t readInteger(const IniFile& ini, std::string_view section, std::string_view key, std::int64_t fallback) {
    const std::optional<std::string> value = ini.read(section, key);
    if (!value) return fallback;
    return parseIniInteger(*value).value_or(fallback);
}

std::uint32_t readSerialNumber(const IniFile& ini, std::string_view section, std::string_view key) {
    const std::optional<std::string> value = ini.read(section, key);
    return value ? parseIniSerialNumber(*value) : 0;
}

bool writeBool(IniFile& ini, std::string_view section, std::string_view key, bool value) {
    return ini.write(section, key, value ? "1" : "0");
}

bool writeInteger(IniFile& ini, std::string_view section, std::string_view key, std::int64_t value) {
    return ini.write(section, key, std::to_string(value));
}

}  // namespace tarrock
