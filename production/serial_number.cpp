/*
 * Converts between a unit's 8-byte serial number record and its label text, and builds new records
 * from a date text, a station and a unit number. parseDate reads the date, checkedDate validates
 * it and getYearMonthDay reports it. WeekNumber and BuildSerialNumber both start from that parse,
 * and unitSerialNumber finds the record in a configuration image before formatting it.
 */
#include "production/serial_number.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/leading_number.h"
#include "base/transcript.h"

namespace tarrock {

namespace {

constexpr std::int64_t kFirstYear = 1;
constexpr std::int64_t kLastYear = 9999;

// The number that starts at `position` of `text` (0 past its end).
std::int64_t numberAt(std::string_view text, std::size_t position) {
    return position < text.size() ? leadingIntegerOrZero(text.substr(position)) : 0;
}

// The range test runs first so the casts never see negative or oversized values; calendar.ok()
// then rejects days the month lacks.
std::optional<YearMonthDay> checkedDate(std::int64_t year, std::int64_t month, std::int64_t day) {
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const YearMonthDay date{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
    const std::chrono::year_month_day calendar{std::chrono::year{date.year},
                                               std::chrono::month{static_cast<unsigned>(date.month)},
                                               std::chrono::day{static_cast<unsigned>(date.day)}};
    if (!calendar.ok()) return std::nullopt;  // 31 April, 29 February of a common year
    return date;
}

std::optional<YearMonthDay> parseDate(std::string_view text, Transcript& transcript) {
    // A slash anywhere selects day/month/year before the dash form is tried. In "dd/mm/yyyy" the
    // slashes sit at 2 and 5, so year, month and day are read from 6, 3 and 0. A single slash
    // alone is invalid.
    const std::size_t slash = text.find('/');
    if (slash != std::string_view::npos) {
        transcript.write(1, "getYearMonthDay(): Detected date format: day/month/year");
        const std::size_t second = text.find('/', slash + 1);
        if (second == std::string_view::npos) return std::nullopt;
        return checkedDate(numberAt(text, second + 1), numberAt(text, slash + 1), numberAt(text, 0));
    }
    // The first dash must be at index 4; month and day are then read at the fixed indexes 5 and 8.
    if (text.find('-') == 4) {
        transcript.write(1, "getYearMonthDay(): Detected date format: year-month-day");
        return checkedDate(numberAt(text, 0), numberAt(text, 5), numberAt(text, 8));
    }
    return std::nullopt;
}

// %0*u pads to at least `digits` characters and never cuts: 5 at 2 digits gives 05, while 123
// stays 123.
std::string zeroPadded(unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*u", digits, value);
    return buf;
}

}  // namespace

bool hasSerialNumber(std::span<const std::uint8_t, kSerialNumberRecordSize> record) {
    return std::equal(kSerialNumberSignature.begin(), kSerialNumberSignature.end(), record.begin());
}

std::string FormatSerialNumber(std::span<const std::uint8_t, kSerialNumberRecordSize> record) {
    // Bytes 6-7 read big-endian: 0x41 0x59 give 16729, whose top 3 bits are station 2 and whose
    // low 13 bits are unit 345, so the text ends 20345.
    const unsigned stationAndUnit = (unsigned{record[6]} << 8) | record[7];
    return "S" + zeroPadded(record[4], 2) + zeroPadded(record[5], 2) + zeroPadded(stationAndUnit >> 13, 1) +
           zeroPadded(stationAndUnit & 0x1FFF, 4);
}

std::string unitSerialNumber(std::span<const std::uint8_t> configImage) {
    // An image shorter than 256 bytes cannot hold the record at 248.
    if (configImage.size() < kSerialNumberAddress + kSerialNumberRecordSize) return "";
    const auto record = configImage.subspan(kSerialNumberAddress).first<kSerialNumberRecordSize>();
    return hasSerialNumber(record) ? FormatSerialNumber(record) : "";
}

std::optional<YearMonthDay> getYearMonthDay(std::string_view text, Transcript& transcript) {
    const std::optional<YearMonthDay> date = parseDate(text, transcript);
    if (!date) {
        transcript.write(0, "getYearMonthDay(): Invalid date format: " + std::string(text));
        return std::nullopt;
    }
    transcript.write(3, "getYearMonthDay(): Year: " + std::to_string(date->year) + ", Month: " +
                            std::to_string(date->month) + ", Day: " + std::to_string(date->day));
    return date;
}

std::uint8_t WeekNumber(std::string_view text, Transcript& transcript) {
    using namespace std::chrono;
    const std::optional<YearMonthDay> date = getYearMonthDay(text, transcript);
    if (!date) return 255;
    const sys_days newYear{year{date->year} / January / 1};
    const sys_days today{year{date->year} / month{static_cast<unsigned>(date->month)} /
                         day{static_cast<unsigned>(date->day)}};
    const int j = static_cast<int>(weekday{newYear}.iso_encoding());  // Monday 1 ... Sunday 7
    const int d = static_cast<int>((today - newYear).count()) + 1;    // day of the year, 1 January is 1
    // Week 1 covers days 1 to 8 - j, up to the first Sunday; later weeks start on Mondays. With j
    // 7, day 2 gives (2 + 7 - 9) / 7 + 2 = 2 and day 9 gives 3. The result is at most 54, so it is
    // never 255.
    return static_cast<std::uint8_t>(d <= 8 - j ? 1 : (d + j - 9) / 7 + 2);
}

std::optional<SerialNumberRecord> BuildSerialNumber(std::string_view text, std::uint8_t stationNumber,
                                                    std::int32_t unitNumber, Transcript& transcript) {
    const std::optional<YearMonthDay> date = getYearMonthDay(text, transcript);
    if (!date) return std::nullopt;
    const std::uint8_t week = WeekNumber(text, transcript);
    if (week == 255) return std::nullopt;
    // Modulo by masking: a negative unit number counts down from 8192 and never
    // reaches into the station bits.
    const unsigned stationAndUnit =
        ((stationNumber & 7u) << 13) | (static_cast<std::uint32_t>(unitNumber) & (kUnitNumberCount - 1));
    // The year byte keeps the low 8 bits of year - 2000, so 1999 gives 255. A station above 7
    // keeps its low 3 bits, so 9 becomes 1.
    return SerialNumberRecord{kSerialNumberSignature[0],
                              kSerialNumberSignature[1],
                              kSerialNumberSignature[2],
                              kSerialNumberSignature[3],
                              static_cast<std::uint8_t>((date->year - 2000) & 0xFF),
                              week,
                              static_cast<std::uint8_t>(stationAndUnit >> 8),
                              static_cast<std::uint8_t>(stationAndUnit & 0xFF)};
}

std::int32_t nextUnitNumber(std::int32_t unitNumber) {
    // Working in uint32 avoids signed overflow: 8191 + 1 = 8192 masks to 0, and -1 also becomes 0.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(unitNumber) + 1) & (kUnitNumberCount - 1));
}

}  // namespace tarrock
