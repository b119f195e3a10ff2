#pragma once
// Where production mode finds its files, relative to the application directory.

#include <string_view>

namespace tarrock {

inline constexpr std::string_view kProductCatalogueName = "product.ini";
inline constexpr std::string_view kPreprogrammingFolder = "preprog-cfg-files";
inline constexpr std::string_view kLabelFolder = "label-files";
inline constexpr std::string_view kStandardConfigFolder = "std-cfg-files";
inline constexpr std::string_view kFirmwareFolder = "fw-files";
inline constexpr std::string_view kCurrentLabelFolder = "current-label";
inline constexpr std::string_view kCurrentLabelName = "labelfile.txt";
inline constexpr std::string_view kProductionLogFolder = "prodlog";

}  // namespace tarrock
