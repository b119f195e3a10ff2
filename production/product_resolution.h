#pragma once
// ResolveProductionUnit: the files of the selected product for the connected unit,
// chosen by the low byte of its hardware type from a fresh read of "product.ini".
// Nothing changes in the window here; the caller applies the result, so a unit that
// fails leaves the previous unit's choices as they were.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tarrock {

class Transcript;

struct UnitResolutionInput {
    std::filesystem::path appDir;
    std::uint32_t hardwareType = 0;  // as the unit reports it; only the low byte counts
    std::string productNumber;       // ProductNumbers[selection], with its hardware-type mark
    std::size_t productIndex = 0;    // the selection's index: the product section to read
    std::string preprogramming;      // text of PreprogrammingBox: "None" or an option name
    std::string productFileNumber;   // ProductFileNumber of the catalogue
    std::string timestamp;           // short date + " " + long time: the log line's start
};

struct UnitFiles {
    std::string ConfigWriteFile;  // empty: the unit's configuration is left as it is
    std::string FirmwareFile;
    std::string LabelFile;
    std::optional<std::string> LabelPrinter;  // "Settings"/"LabelPrinter"; none: the default printer
    // Date, time, FN, PN, HW, Cfg, Lbl and FW fields; PrintLabels adds SN.
    std::string ProductionLogLine;
};

// Nothing after one level-0 "Error: ..." line. A file counts as found when it opens
// for reading; a configuration or firmware directory must hold exactly one normal
// file (regular, not hidden). The product section at `productIndex` must still carry
// the selected product number, so an edited catalogue never builds a unit with
// another product's files.
std::optional<UnitFiles> resolveProductionUnit(const UnitResolutionInput& input, Transcript& transcript);

}  // namespace tarrock
