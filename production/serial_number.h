#pragma once
// A unit's serial number: the 8-byte record kept at configuration address 248, its
// 10-character text ("S" + year + week + station + unit number, the label mark
// "SYYWWTNNNN") and the date arithmetic behind it.
//
// Record layout: bytes 0-3 the signature 98 04 12 96; byte 4 the year - 2000
// (modulo 256); byte 5 the week number; bytes 6-7 big-endian: station (0-7) in the
// top 3 bits, unit number (0-8191) in the low 13.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarrock {

class Transcript;

inline constexpr std::uint32_t kSerialNumberAddress = 248;  // in the configuration memory
inline constexpr std::size_t kSerialNumberRecordSize = 8;
inline constexpr std::array<std::uint8_t, 4> kSerialNumberSignature = {0x98, 0x04, 0x12, 0x96};
inline constexpr std::int32_t kUnitNumberCount = 8192;  // unit numbers 0-8191, then 0 again

using SerialNumberRecord = std::array<std::uint8_t, kSerialNumberRecordSize>;

// Whether the record starts with the signature, i.e. the unit has a serial number.
bool hasSerialNumber(std::span<const std::uint8_t, kSerialNumberRecordSize> record);

// The serial number text from bytes 4-7: "S", year and week with at least 2 digits,
// the station digit, the unit number with at least 4 digits (S201120345). Longer
// numbers are not cut. The signature is not looked at.
std::string FormatSerialNumber(std::span<const std::uint8_t, kSerialNumberRecordSize> record);

// The serial number text of a configuration image read from a unit, or "" when
// the image holds no serial number record.
std::string unitSerialNumber(std::span<const std::uint8_t> configImage);

struct YearMonthDay {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31, a day the month has
};

// Reads a date written "day/month/year" or "yyyy-MM-dd" (fixed positions: month
// from the sixth character, day from the ninth). Each number is an optional run of
// blanks, an optional sign and digits (none reads as 0). A text of neither form, a
// month outside 1-12, a day the month does not have or a year outside 1-9999 is
// invalid: "getYearMonthDay(): Invalid date format: " + text at level 0.
std::optional<YearMonthDay> getYearMonthDay(std::string_view text, Transcript& transcript);

// The week of the year of the date `text` (read by getYearMonthDay): weeks start on
// Monday and week 1 is the one holding 1 January. 255 when the date is invalid.
std::uint8_t WeekNumber(std::string_view text, Transcript& transcript);

// A new record for a unit made on the date `text` (the short date of today) by
// station `stationNumber` (modulo 8) with unit number `unitNumber` (modulo 8192;
// a negative number counts from 8192 down). Nothing when the date is invalid.
std::optional<SerialNumberRecord> BuildSerialNumber(std::string_view text, std::uint8_t stationNumber,
                                                    std::int32_t unitNumber, Transcript& transcript);

// The unit number after `unitNumber`: one more, wrapping from 8191 to 0.
std::int32_t nextUnitNumber(std::int32_t unitNumber);

}  // namespace tarrock
