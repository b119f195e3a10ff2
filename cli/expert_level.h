#pragma once
// The expert level an expert mode password opens: compared exactly, with case.
// The main window's Security menu applies the same rule.

#include <string_view>

namespace tarrock::cli {

// 1 or 2 for the level-1 or level-2 password, 0 for any other text.
int expertLevelForPassword(std::string_view password);

}  // namespace tarrock::cli
