#pragma once
// How project files encode values: booleans "1"/"0", integers in decimal (a value
// starting "0x" in hexadecimal), the config read serial number through a
// floating-point reading, text unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ini_file.h"

namespace tarrock {

// Any integer other than 0 is true; missing or non-numeric gives `fallback`.
bool readBool(const IniFile& ini, std::string_view section, std::string_view key, bool fallback);
// Leading decimal number ("0x..." hexadecimal); missing or non-numeric gives `fallback`.
std::int64_t readInteger(const IniFile& ini, std::string_view section, std::string_view key, std::int64_t fallback);
// A floating-point number truncated toward zero with its low 32 bits kept
// ("12.9" -> 12, "-1" -> 4294967295); missing or non-numeric gives 0.
std::uint32_t readSerialNumber(const IniFile& ini, std::string_view section, std::string_view key);

// The integer reading of one value, for tests and other readers.
std::optional<std::int64_t> parseIniInteger(std::string_view value);
std::uint32_t parseIniSerialNumber(std::string_view value);

bool writeBool(IniFile& ini, std::string_view section, std::string_view key, bool value);
bool writeInteger(IniFile& ini, std::string_view section, std::string_view key, std::int64_t value);

}  // namespace tarrock
