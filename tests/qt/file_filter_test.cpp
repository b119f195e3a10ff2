/*
 * Checks toQtFilter, which turns pipe-separated description and pattern pairs into Qt name
 * filters. Each pattern set goes in parentheses after its description, uppercase patterns gain a
 * lowercase twin, entries join with ";;", a lone description gets "*" and blank patterns are
 * dropped.
 */
#include "app/qt/file_filter.h"

#include <gtest/gtest.h>

namespace tarrock {
namespace {

TEST(FileFilter, PairsBecomeQtEntriesMatchingBothCases) {
    struct Case {
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        {"Config files (*.cfg)|*.CFG", "Config files (*.cfg) (*.CFG *.cfg)"},
        {"Config files (*.bin)|*.bin", "Config files (*.bin) (*.bin)"},
        {"Hex/SFD/SF2 files (*.hex,*.s19,*.s28,*.bnk,*.sfd,*.sf2)|*.HEX;*.S19;*.S28;*.BNK;*.SFD;*.SF2",
         "Hex/SFD/SF2 files (*.hex,*.s19,*.s28,*.bnk,*.sfd,*.sf2) "
         "(*.HEX *.hex *.S19 *.s19 *.S28 *.s28 *.BNK *.bnk *.SFD *.sfd *.SF2 *.sf2)"},
        {"Prj files (*.prj)|*.PRJ|All files|*.*", "Prj files (*.prj) (*.PRJ *.prj);;All files (*.*)"},
        {"Anything", "Anything (*)"},
        {"Odd| ;*.A; |", "Odd (*.A *.a)"},
    };
    // The given text is streamed with a failure so that the failing case is named.
    for (const Case& c : cases) EXPECT_EQ(toQtFilter(c.given).toStdString(), c.expected) << c.given;
}

}  // namespace
}  // namespace tarrock
