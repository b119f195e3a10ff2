/*
 * Tests the file-name helpers. Extension search looks only at the last path component and matches
 * all-lower or all-upper case. Replacement cuts the name at the earliest listed extension, and
 * lower-casing leaves folders unchanged.
 */
#include "files/file_name.h"

#include <gtest/gtest.h>

#include <array>

using namespace tarrock;

namespace {

constexpr std::array<std::string_view, 2> kHexOrS19 = {".hex", ".s19"};

TEST(FileName, ExtensionsAreSearchedInTheFileNameOnlyInOneCase) {
    struct Case {
        const char* path;
        bool hasHex;
    };
    // "app.Hex" fails because mixed case is not matched; "fw.hex/" fails because its last
    // component is empty.
    for (const Case& c : {Case{"app.hex", true}, Case{"APP.HEX", true}, Case{"app.Hex", false},
                          Case{"app.hex.bak", true}, Case{"/fw/r2.hexfiles/app.txt", false},
                          Case{"/fw/r2.hexfiles/app.hex", true}, Case{"fw.hex/", false}, Case{"", false}})
        EXPECT_EQ(fileNameContains(c.path, ".hex"), c.hasHex) << c.path;
    EXPECT_TRUE(fileNameContainsAny("dir/a.S19", kHexOrS19));
    EXPECT_FALSE(fileNameContainsAny("a.s19.d/a.s28", kHexOrS19));
}

TEST(FileName, ReplacingCutsAtTheEarliestExtensionAndKeepsTheFolder) {
    struct Case {
        const char* path;
        const char* replaced;
    };
    // "app.s19.hex" loses both extensions because the cut is at the first one found, while a name
    // with none gets ".sfd" appended.
    for (const Case& c : {Case{"/fw/r2.hexfiles/app.hex", "/fw/r2.hexfiles/app.sfd"},
                          Case{"/fw/r2.hexfiles/app.s19.hex", "/fw/r2.hexfiles/app.sfd"},
                          Case{"Dir.HEX/APP.HEX", "Dir.HEX/APP.sfd"}, Case{"unit.cfg", "unit.cfg.sfd"}})
        EXPECT_EQ(replaceExtension(c.path, kHexOrS19, ".sfd"), c.replaced) << c.path;
}

TEST(FileName, LowerCasingTouchesTheFileNameOnly) {
    EXPECT_EQ(lowerCaseFileName("/Work/FW.Dir/APP.S19"), "/Work/FW.Dir/app.s19");
    EXPECT_EQ(lowerCaseFileName("APP.HEX"), "app.hex");
}

}  // namespace
