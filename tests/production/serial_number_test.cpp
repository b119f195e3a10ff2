/*
 * Checks how a date becomes a week number and then a serial number. WeekNumber and getYearMonthDay
 * read either year-month-day or day/month/year text, and they report the form they found, or the
 * failure, on a transcript. BuildSerialNumber packs the date, a station and a unit into an
 * eight-byte record, and FormatSerialNumber turns that record into text. Each check hands the
 * transcript of a TranscriptLines memo to the code under test and then inspects the lines the memo
 * collected.
 */
#include "production/serial_number.h"

#include <gtest/gtest.h>

#include "tests/files/transcript_lines.h"

namespace tarrock {
namespace {

using test::TranscriptLines;

struct DateCase {
    const char* text;
    int week;  // 255: invalid
};
// Lets googletest print the date text, rather than raw bytes, when it names a failing parameter
// row.
void PrintTo(const DateCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class WeekNumberTest : public testing::TestWithParam<DateCase> {};

TEST_P(WeekNumberTest, ReadsBothFormsAndRefusesImpossibleDates) {
    TranscriptLines memo(3);
    EXPECT_EQ(WeekNumber(GetParam().text, memo.transcript), GetParam().week);
    // The invalid-format line must appear for exactly the rows expecting 255, so a date that
    // parses must log no such line.
    const bool invalid = GetParam().week == 255;
    EXPECT_EQ(memo.contains("getYearMonthDay(): Invalid date format: " + std::string(GetParam().text)), invalid);
}

// Weeks start on Monday and the week holding 1 January is week 1, so 2020-01-05 is week 1,
// 2020-01-06 is week 2 and 2020-12-31 is week 53. The unpadded row is read as day 4 of March,
// which falls in week 10.
INSTANTIATE_TEST_SUITE_P(Dates, WeekNumberTest,
                         testing::Values(DateCase{"2020-03-14", 11}, DateCase{"14/03/2020", 11},
                                         DateCase{"2020-01-05", 1},  // a Sunday: still the week of 1 January
                                         DateCase{"2020-01-06", 2},  // the Monday after
                                         DateCase{"2021-01-01", 1}, DateCase{"2020-12-31", 53},
                                         DateCase{"2020-02-29", 9}, DateCase{"14.03.2020", 255},
                                         DateCase{"2020-13-01", 255}, DateCase{"2020-03-00", 255},
                                         DateCase{"2021-02-29", 255}, DateCase{"31/04/2020", 255},
                                         DateCase{"14/03", 255},
                                         DateCase{"2020-3-14", 10},  // fixed positions: day 4
                                         DateCase{"2020-", 255}, DateCase{"", 255},
                                         DateCase{"-5/-3/2020", 255}, DateCase{"1/1/99999999999999999999", 255}));

TEST(GetYearMonthDay, SaysWhichFormItFoundAndWhatItRead) {
    TranscriptLines memo(3);
    const std::optional<YearMonthDay> date = getYearMonthDay("14/03/2020", memo.transcript);
    ASSERT_TRUE(date);
    EXPECT_EQ(date->year, 2020);
    EXPECT_EQ(date->month, 3);
    EXPECT_EQ(date->day, 14);
    EXPECT_EQ(memo.lines, (std::vector<std::string>{"getYearMonthDay(): Detected date format: day/month/year",
                                                    "getYearMonthDay(): Year: 2020, Month: 3, Day: 14"}));
}

TEST(SerialNumber, RecordAndTextOfTheWorkedExample) {
    TranscriptLines memo;
    const std::optional<SerialNumberRecord> record = BuildSerialNumber("2020-03-14", 2, 345, memo.transcript);
    ASSERT_TRUE(record);
    // The last two bytes hold the station above a 13-bit unit: 2 × 8192 + 345 = 16729 = 0x4159.
    // The text is S, the two-digit year 20, the two-digit week 11, the station digit 2 and the
    // five-digit unit 00345.
    EXPECT_EQ(*record, (SerialNumberRecord{0x98, 0x04, 0x12, 0x96, 20, 11, 0x41, 0x59}));
    EXPECT_TRUE(hasSerialNumber(*record));
    EXPECT_EQ(FormatSerialNumber(*record), "S201120345");
}

TEST(SerialNumber, StationAndUnitNumberKeepToTheirBits) {
    TranscriptLines memo;
    // Station 10 is station 2; unit 8191 is the last before wrapping; -1 is 8191 too
    // and must not spill into the station bits.
    for (const std::int32_t unit : {8191, -1}) {
        // Station 10 keeps only its low three bits (2), and unit -1 keeps only its low 13 bits
        // (8191), so both passes give the same text.
        const std::optional<SerialNumberRecord> record = BuildSerialNumber("2020-03-14", 10, unit, memo.transcript);
        ASSERT_TRUE(record);
        EXPECT_EQ(FormatSerialNumber(*record), "S201128191");
    }
    // The unit counter wraps from 8191 to 0, and a negative unit also steps to 0.
    EXPECT_EQ(nextUnitNumber(8191), 0);
    EXPECT_EQ(nextUnitNumber(345), 346);
    EXPECT_EQ(nextUnitNumber(-1), 0);
}

TEST(SerialNumber, InvalidDateGivesNoRecord) {
    TranscriptLines memo;
    EXPECT_FALSE(BuildSerialNumber("14.03.2020", 2, 345, memo.transcript));
    EXPECT_TRUE(memo.contains("getYearMonthDay(): Invalid date format: 14.03.2020"));
}

TEST(SerialNumber, TextPadsShortNumbersAndNeverCutsLongOnes) {
    EXPECT_EQ(FormatSerialNumber(SerialNumberRecord{0, 0, 0, 0, 5, 1, 0x00, 0x07}), "S050100007");
    // 0xFFFF splits into station 7 and unit 8191, and year 255 and week 200 print in full as three
    // digits, so the text grows to twelve characters.
    EXPECT_EQ(FormatSerialNumber(SerialNumberRecord{0, 0, 0, 0, 255, 200, 0xFF, 0xFF}), "S25520078191");
    // A record made of nothing but 0xFF bytes counts as carrying no serial number.
    EXPECT_FALSE(hasSerialNumber(SerialNumberRecord{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace tarrock
