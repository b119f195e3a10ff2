// Any date text through getYearMonthDay, WeekNumber and BuildSerialNumber: no
// crash, no read past the text, and results that agree with each other.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/clock.h"
#include "base/transcript.h"
#include "production/serial_number.h"

using namespace tarrock;

// Each input is taken as date text with nothing around it, so any read past `size` would show up
// as an overrun.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FakeClock clock;
    const std::uint8_t debugLevel = 4;
    Transcript transcript(clock, debugLevel);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::optional<YearMonthDay> date = getYearMonthDay(text, transcript);
    const std::uint8_t week = WeekNumber(text, transcript);
    // A date parses exactly when WeekNumber gives something other than 255, so the two parsers
    // must agree on every text.
    if (date.has_value() != (week != 255)) std::abort();
    if (date && (week < 1 || week > 54 || date->month < 1 || date->month > 12 || date->day < 1 || date->day > 31))
        std::abort();

    // The first four bytes, read little-endian, give the unit number: bytes 01 02 00 00 give
    // 0x0201 = 513. Shorter inputs use 0.
    const std::int32_t unit =
        size >= 4 ? static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24) : 0;
    const std::optional<SerialNumberRecord> record = BuildSerialNumber(text, size > 0 ? data[0] : 0, unit, transcript);
    if (record.has_value() != date.has_value()) std::abort();
    if (record) {
        if (!hasSerialNumber(*record) || (*record)[5] != week) std::abort();
        const std::string serial = FormatSerialNumber(*record);
        if (serial.size() < 10 || serial[0] != 'S') std::abort();
        // Bytes 6 and 7 of the record must carry the unit's low 13 bits. For unit 513 that is
        // (0x02 & 0x1F) * 256 + 0x01 = 513, which is 513 & 0x1FFF.
        if (((*record)[6] & 0x1F) * 256 + (*record)[7] != (static_cast<std::uint32_t>(unit) & 0x1FFF)) std::abort();
    }
    // nextUnitNumber must stay within [0, kUnitNumberCount) for any unit, negative ones included.
    if (nextUnitNumber(unit) < 0 || nextUnitNumber(unit) >= kUnitNumberCount) std::abort();
    return 0;
}
