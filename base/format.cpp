/*
 * Formats numbers as zero-padded upper-case hexadecimal, and wall times as local date or time
 * strings through strftime.
 */
#include "base/format.h"

#include <cstdio>
#include <ctime>

#include "base/platform.h"

namespace tarrock {

std::string hexDigits(std::uint32_t value, int digits) {
    char buf[16];
    // Padding only lengthens: hexDigits(0x1A, 4) gives "001A", while a value wider than digits
    // keeps all of its digits.
    std::snprintf(buf, sizeof buf, "%0*X", digits, static_cast<unsigned>(value));
    return buf;
}

namespace {

std::string formatLocal(WallTime t, const char* pattern) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    const std::tm tm = localCalendarTime(seconds);
    char buf[32];
    std::strftime(buf, sizeof buf, pattern, &tm);
    return buf;
}

}  // namespace

std::string shortDate(WallTime t) { return formatLocal(t, "%Y-%m-%d"); }
std::string longTime(WallTime t) { return formatLocal(t, "%H:%M:%S"); }

}  // namespace tarrock
