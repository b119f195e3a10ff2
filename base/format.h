#pragma once
// Number and date formats shared by transcript lines, file names and labels.

#include <cstdint>
#include <string>

#include "base/clock.h"

namespace tarrock {

// `value` in upper-case hexadecimal, zero-padded to `digits` digits, no prefix.
std::string hexDigits(std::uint32_t value, int digits);

// "0x" followed by hexDigits(value, digits).
inline std::string hex(std::uint32_t value, int digits) { return "0x" + hexDigits(value, digits); }

// The short date "yyyy-MM-dd" and long time "HH:mm:ss" of the local time zone.
std::string shortDate(WallTime t);
std::string longTime(WallTime t);

}  // namespace tarrock
