/*
 * Checks IniDocument in memory: lookups, section order, edits that keep the rest of the text, and
 * refused writes that would not read back. It then checks IniFile on disk and the integer and
 * serial number parsers used to read values.
 */
#include "base/ini_file.h"

#include <gtest/gtest.h>

#include "app/ini_values.h"
#include "app_fixture.h"

using namespace tarrock;
using tarrock::testing::slurp;
using tarrock::testing::spit;

TEST(IniDocument, ReadsWithoutRegardToCaseAndBlanks) {
    // Sections and keys match in any case, and blanks around keys and values are dropped. An empty
    // value reads as "", while an absent key reads as nullopt.
    const IniDocument ini("; comment\r\n[Settings]\r\n  comport =  com3  \r\n[files]\nFirmwareFile=\n");
    EXPECT_EQ(ini.read("SETTINGS", "ComPort"), "com3");
    EXPECT_EQ(ini.read("Files", "firmwarefile"), "");
    EXPECT_EQ(ini.read("Files", "ConfigReadFile"), std::nullopt);
    EXPECT_EQ(ini.read("Other", "Comport"), std::nullopt);
    EXPECT_EQ(ini.readString("Files", "Missing", "dflt"), "dflt");
}

TEST(IniDocument, FirstSectionAndFirstKeyCount) {
    // The first [A] wins: the later [a] is ignored entirely, so its j is not found and it is not
    // listed.
    const IniDocument ini("[A]\nk=1\nk=2\n[a]\nk=3\nj=4\n");
    EXPECT_EQ(ini.read("a", "k"), "1");
    EXPECT_EQ(ini.read("A", "j"), std::nullopt);
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"A"}));
}

TEST(IniDocument, ListsSectionsInFileOrder) {
    // Section names are trimmed; lines outside a section, stray text and an unclosed bracket are
    // skipped.
    const IniDocument ini("x=1\n[Settings]\n[Product1]\ngarbage\n[ MyProductB ]\n[broken\n[Options]\n");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"Settings", "Product1", "MyProductB", "Options"}));
}

TEST(IniDocument, KeysBeforeAnySectionAndGarbageAreIgnored) {
    // The explicit length keeps the NUL byte inside the text instead of ending the string there.
    const IniDocument ini(std::string("k=0\n\x01\xff\0junk\n=novalue\n[S]\n;k=1\nk=2\n", 33));
    EXPECT_EQ(ini.read("S", "k"), "2");
}

struct WriteCase {
    const char* name;
    std::string before;
    std::string section, key, value;
    std::string after;
};

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyWhatItMust) {
    IniDocument ini(GetParam().before);
    ASSERT_TRUE(ini.write(GetParam().section, GetParam().key, GetParam().value));
    EXPECT_EQ(ini.text(), GetParam().after);
    EXPECT_EQ(ini.read(GetParam().section, GetParam().key), GetParam().value);
}

// replace_in_place keeps the key's spelling and the text up to '=' and replaces only the value,
// with no blank. Appends go after a section's last key, ahead of a blank line. An unterminated
// last line is ended first. A new section follows the line ending the text already uses, here
// CRLF.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"replace_in_place", "; keep  \r\n[S]\r\nA = 1\r\nb=2\r\n", "s", "a", "7", "; keep  \r\n[S]\r\nA =7\r\nb=2\r\n"},
        WriteCase{"append_to_section", "[S]\na=1\n\n[T]\nb=2\n", "S", "c", "3", "[S]\na=1\nc=3\n\n[T]\nb=2\n"},
        WriteCase{"append_after_unterminated_last_line", "[S]\na=1", "S", "c", "3", "[S]\na=1\nc=3\n"},
        WriteCase{"carriage_return_without_newline", "[S]\r", "S", "k", "1", "[S]\r\nk=1\n"},
        WriteCase{"append_section", "[S]\r\na=1\r\n", "New", "k", "v", "[S]\r\na=1\r\n[New]\r\nk=v\r\n"},
        WriteCase{"append_section_to_unterminated", "junk", "S", "k", "", "junk\n[S]\nk=\n"},
        WriteCase{"empty_text", "", "Settings", "Comport", "COM3", "[Settings]\nComport=COM3\n"},
        WriteCase{"garbage_kept", std::string("\x00\x01[S\n[S]\n\xfe\xff\n", 11), "S", "k", "1",
                  std::string("\x00\x01[S\n[S]\n\xfe\xff\nk=1\n", 16)}),
    [](const auto& info) { return std::string(info.param.name); });

// Each refused write leaves the text unchanged.
TEST(IniDocument, RefusesWhatWouldNotReadBack) {
    IniDocument ini("[S]\nk=1\n");
    EXPECT_FALSE(ini.write("S", "k", "a\nb"));
    EXPECT_FALSE(ini.write("S", "k", " padded"));
    EXPECT_FALSE(ini.write("S", "a=b", "1"));
    EXPECT_FALSE(ini.write("S", ";c", "1"));
    EXPECT_FALSE(ini.write("S]", "k", "1"));
    EXPECT_FALSE(ini.write("", "k", "1"));
    EXPECT_EQ(ini.text(), "[S]\nk=1\n");
}

class IniFileTest : public tarrock::testing::AppTest {};

TEST_F(IniFileTest, MissingFileReadsEmptyAndIsCreatedBySave) {
    IniFile ini(dir / "new.prj");
    EXPECT_EQ(ini.read("S", "k"), std::nullopt);
    ASSERT_TRUE(ini.write("S", "k", "v"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(slurp(dir / "new.prj"), "[S]\nk=v\n");
}

// Saving into a folder that does not exist fails without creating the folder.
TEST_F(IniFileTest, FailedSaveLeavesNothingBehind) {
    IniFile ini(dir / "missing-folder" / "x.prj");
    ini.write("S", "k", "v");
    EXPECT_FALSE(ini.save());
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

TEST(IniValues, IntegersBooleansAndSerialNumbers) {
    // For integers, leading blanks are skipped, trailing text is ignored, and 0x selects hex.
    EXPECT_EQ(parseIniInteger(" 12abc"), 12);
    EXPECT_EQ(parseIniInteger("-3"), -3);
    EXPECT_EQ(parseIniInteger("0x1F"), 31);
    EXPECT_EQ(parseIniInteger("abc"), std::nullopt);
    EXPECT_EQ(parseIniInteger("0x"), 0);  // the leading 0
    // For serial numbers, a fraction is cut off and -1 wraps to the largest 32-bit value. Anything
    // out of range, non-finite or not a number gives 0.
    EXPECT_EQ(parseIniSerialNumber("12.9"), 12u);
    EXPECT_EQ(parseIniSerialNumber("4294967295"), 4294967295u);
    EXPECT_EQ(parseIniSerialNumber("4294967296"), 0u);
    EXPECT_EQ(parseIniSerialNumber("-1"), 4294967295u);
    EXPECT_EQ(parseIniSerialNumber("1e300"), 0u);
    EXPECT_EQ(parseIniSerialNumber("nan"), 0u);
    EXPECT_EQ(parseIniSerialNumber("abc"), 0u);
    EXPECT_EQ(parseIniSerialNumber(""), 0u);
}
