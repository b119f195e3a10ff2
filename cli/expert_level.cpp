/*
 * Maps a password to its expert level by exact, case-sensitive comparison with two fixed strings;
 * any other text gives level 0.
 */
#include "cli/expert_level.h"

namespace tarrock::cli {

namespace {

constexpr std::string_view kLevel1Password = "SunDialer4";
constexpr std::string_view kLevel2Password = "Tamber";

}  // namespace

int expertLevelForPassword(std::string_view password) {
    if (password == kLevel1Password) return 1;
    if (password == kLevel2Password) return 2;
    return 0;
}

}  // namespace tarrock::cli
