#pragma once
// Pre-programming configuration files: "pp-" + base product number + "-R" +
// hardware type + "-" + 8-character option name + ".cfg" in "preprog-cfg-files".

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarrock {

// The first item of the pre-programming list: no pre-programming file.
inline constexpr std::string_view kNoPreprogramming = "None";

// "pp-" + `unitKey` (base product number + "-R" + hardware type) + "-" + `option` + ".cfg".
std::string preprogrammingFileName(std::string_view unitKey, std::string_view option);

// Names (without folder) of the regular files in `folder` whose names start with
// "pp" (any case), in the order the file system gives; empty when the folder is
// missing or unreadable.
std::vector<std::string> listPreprogrammingFiles(const std::filesystem::path& folder);

// The option names offered for one product.
struct PreprogrammingChoice {
    bool Valid = true;
    std::string BadName;               // when not Valid: the product number or file name to report
    std::vector<std::string> Options;  // lower case, sorted ascending, each once
};

// Looks through `files` for the pre-programming files of `productNumber` (its base
// before the hardware-type mark). A file belongs to the product when its name
// starts with "pp-" + base and the base is not merely the start of a longer number
// (the character after it is no digit); other names are skipped. A file that
// belongs to the product but breaks the naming rule makes the choice invalid.
PreprogrammingChoice preprogrammingOptions(const std::string& productNumber, const std::vector<std::string>& files);

}  // namespace tarrock
