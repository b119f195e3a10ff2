#pragma once
// The product catalogue "product.ini": its Settings keys and its product sections,
// read with the INI rules. Every value is text; "NONE" (exact) counts as missing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ini_file.h"
#include "base/transcript.h"

namespace tarrock {

inline constexpr std::string_view kMissingValue = "NONE";

// The value of `key` in `section`, or nullopt when missing or "NONE".
std::optional<std::string> readCatalogueValue(const IniDocument& ini, std::string_view section, std::string_view key);

// Sections whose name, upper-cased and cut to 80 characters, contains "PRODUCT",
// in file order.
std::vector<std::string> productSections(const IniDocument& ini);

struct CatalogueProduct {
    std::string Section;
    std::string ProdNo;  // as written, with its hardware-type mark
    std::string Desc;
};

struct ProductCatalogue {
    std::string Version;
    std::string ProductFileNumber;
    int NumberOfLabels = 0;          // its leading decimal number, 0 when none
    std::vector<CatalogueProduct> Products;
};

// Reads the Settings keys and the products in order, writing what it reads to
// `transcript` (the version at level 0, file number and label count at level 1) and
// the first error ("Error: ...") at level 0. nullopt after an error.
std::optional<ProductCatalogue> readProductCatalogue(const IniDocument& ini, Transcript& transcript);

// A product number split at its hardware-type mark: the first of "-R", "-r", " R",
// " r" (tried in that order). Without a mark the whole number is the base and no
// type is required; a number that ends right after its mark is invalid.
struct ProductNumberParts {
    bool Valid = true;
    std::string Base;
    std::optional<std::string> RequiredType;  // the text after the mark
};
ProductNumberParts splitProductNumber(std::string_view productNumber);

}  // namespace tarrock
