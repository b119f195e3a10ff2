/*
 * Reads product.ini's Settings values and product sections into a ProductCatalogue, and splits
 * product numbers at their hardware-type mark. readCatalogueValue is the one place where "NONE"
 * becomes missing. productSections decides which sections are products. readProductCatalogue uses
 * both and stops at the first missing value.
 */
#include "production/product_catalogue.h"

#include "base/leading_number.h"

namespace tarrock {

std::optional<std::string> readCatalogueValue(const IniDocument& ini, std::string_view section, std::string_view key) {
    std::optional<std::string> value = ini.read(section, key);
    // Only the exact text "NONE" is treated as missing; "none" or " NONE" is returned as text.
    if (value && *value == kMissingValue) return std::nullopt;
    return value;
}

std::vector<std::string> productSections(const IniDocument& ini) {
    std::vector<std::string> sections;
    for (std::string& name : ini.sectionNames()) {
        // The upper-cased, shortened copy is used only for the test; the section's own spelling is
        // what gets stored.
        std::string upper = name.substr(0, 80);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (upper.find("PRODUCT") != std::string::npos) sections.push_back(std::move(name));
    }
    return sections;
}

std::optional<ProductCatalogue> readProductCatalogue(const IniDocument& ini, Transcript& transcript) {
    ProductCatalogue catalogue;
    const auto setting = [&](std::string_view key) { return readCatalogueValue(ini, "Settings", key); };
    const auto failure = [&](const std::string& error) {
        transcript.write(0, error);
        return std::nullopt;
    };

    const std::optional<std::string> version = setting("Version");
    if (!version) return failure("Error: No version information in product.ini-file");
    catalogue.Version = *version;
    transcript.write(0, "product.ini version: " + *version);
    const std::optional<std::string> fileNumber = setting("ProductFileNumber");
    if (!fileNumber) return failure("Error: No product file number in product.ini-file");
    catalogue.ProductFileNumber = *fileNumber;
    transcript.write(1, "product.ini file number: " + *fileNumber);
    const std::optional<std::string> labels = setting("NumberOfLabels");
    if (!labels) return failure("Error: No specification for number of labels in product.ini-file");
    transcript.write(1, "Specified number of labels in product.ini" + *labels);
    // The leading decimal number is taken, so "3" gives 3 and text with no leading number gives 0.
    catalogue.NumberOfLabels = static_cast<int>(leadingIntegerOrZero(*labels));

    const std::vector<std::string> sections = productSections(ini);
    if (sections.empty()) return failure("Error: No valid product definitions in product.ini");
    // Every product section must have both ProdNo and Desc; one missing value fails the whole
    // catalogue.
    for (const std::string& section : sections) {
        const std::optional<std::string> prodNo = readCatalogueValue(ini, section, "ProdNo");
        if (!prodNo) return failure("Error: No valid product number for " + section + " in product.ini");
        const std::optional<std::string> desc = readCatalogueValue(ini, section, "Desc");
        if (!desc) return failure("Error: No valid product description for " + section + " in product.ini");
        catalogue.Products.push_back({section, *prodNo, *desc});
    }
    return catalogue;
}

ProductNumberParts splitProductNumber(std::string_view productNumber) {
    ProductNumberParts parts;
    // The marks are tried in list order, not by position. In "12 R3-R4", "-R" is tried first and
    // found at index 5, giving Base "12 R3" and type "4".
    for (std::string_view mark : {"-R", "-r", " R", " r"}) {
        const std::size_t at = productNumber.find(mark);
        if (at == std::string_view::npos) continue;
        parts.Base = productNumber.substr(0, at);
        // For "123-R" the mark ends the text, so the Base is "123" and the number is invalid.
        if (at + mark.size() == productNumber.size()) parts.Valid = false;
        else parts.RequiredType = std::string(productNumber.substr(at + mark.size()));
        return parts;
    }
    // With no mark found, RequiredType stays empty, so any hardware type is accepted.
    parts.Base = productNumber;
    return parts;
}

}  // namespace tarrock
