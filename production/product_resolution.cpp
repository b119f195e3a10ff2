/*
 * Works out which configuration, label and firmware files to use for the connected unit and the
 * selected product, and builds the production log line that names them. It checks the product
 * number against the low byte of the unit's hardware type. It then rereads product.ini and reads
 * the "R<lsb>-..." keys of the selected section. chooseFile settles the file-or-directory keys for
 * configuration and firmware. Each failure ends with a level-0 error line and nullopt, so a
 * UnitFiles is returned only when every required file opens.
 */
#include "production/product_resolution.h"

#include <vector>

#include "base/ini_file.h"
#include "base/leading_number.h"
#include "base/transcript.h"
#include "production/preprogramming.h"
#include "production/product_catalogue.h"
#include "production/production_folders.h"

namespace tarrock {

namespace {

namespace fs = std::filesystem;

// For a file key, name is the key text as written; for a directory key, it is the discovered
// file's name alone.
struct ChosenFile {
    fs::path path;
    std::string name;  // as the log line shows it
};

// Regular files whose names do not start with '.', in the order the system lists them.
std::vector<std::string> normalFiles(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error stops the listing, so a missing directory gives an empty list, which chooseFile
    // reports as no file found.
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        const std::string name = it->path().filename().string();
        // Only a leading '.' marks a name as hidden.
        if (it->is_regular_file(typeError) && !name.starts_with('.')) names.push_back(name);
    }
    return names;
}

// A configuration or firmware file (`what`) of the product: the file key wins over
// the directory key, whose directory must hold exactly one file. Nothing after the
// error line; both keys missing is the caller's case.
std::optional<ChosenFile> chooseFile(const fs::path& folder, const std::optional<std::string>& fileKey,
                                     const std::optional<std::string>& dirKey, const std::string& what,
                                     Transcript& transcript) {
    // A chosen path counts as found only when it opens for reading.
    const auto openable = [&](ChosenFile chosen) -> std::optional<ChosenFile> {
        if (fileOpensForReading(chosen.path)) return chosen;
        transcript.write(0, "Error: Could not open " + what + " file: " + chosen.path.string());
        return std::nullopt;
    };
    // The file key wins even when a directory key is also present.
    if (fileKey) {
        const fs::path path = folder / *fileKey;
        transcript.write(1, "Specified " + what + " file: " + path.string());
        return openable({path, *fileKey});
    }
    // The caller checks that at least one key is present, so dirKey holds a value here.
    const fs::path dir = folder / *dirKey;
    transcript.write(1, "Specified " + what + " directory: " + dir.string());
    const std::vector<std::string> names = normalFiles(dir);
    if (names.empty()) {
        transcript.write(0, "Error: No " + what + " file found in specified " + what + " directory: " + dir.string());
        return std::nullopt;
    }
    // More than one normal file would be ambiguous, so none is picked.
    if (names.size() > 1) {
        transcript.write(0, "Error: Multiple files exists in specified " + what + " directory: " + dir.string());
        return std::nullopt;
    }
    const fs::path path = dir / names.front();
    transcript.write(1, "Using discovered " + what + " file: " + path.string());
    return openable({path, names.front()});
}

}  // namespace

std::optional<UnitFiles> resolveProductionUnit(const UnitResolutionInput& in, Transcript& transcript) {
    const auto failure = [&](const std::string& error) -> std::optional<UnitFiles> {
        transcript.write(0, error);
        return std::nullopt;
    };
    // Only the low byte counts: hardware type 0x0105 (261) gives lsb "5".
    const std::string lsb = std::to_string(in.hardwareType & 0xFF);
    const std::string& pn = in.productNumber;
    transcript.write(1, "Hardware type number is: " + std::to_string(in.hardwareType) + " (LSB is:" + lsb + ")");
    transcript.write(1, "Product number is:" + pn);
    UnitFiles unit;
    // The line starts with time, file number, product number and hardware byte; Cfg, Lbl and FW
    // are appended in that order below.
    unit.ProductionLogLine = in.timestamp + ", FN:" + in.productFileNumber + ", PN:" + pn + ",HW:" + lsb;

    const ProductNumberParts parts = splitProductNumber(pn.substr(0, 80));
    if (!parts.Valid) return failure("Error: Invalid product number in product.ini: " + pn);
    // A required type of "05" reads as 5, so it matches lsb "5". A number with no mark skips this
    // check.
    if (parts.RequiredType && leadingIntegerOrZero(*parts.RequiredType) != std::int64_t{in.hardwareType & 0xFF})
        return failure("Error: Incorrect target hardware type: " + lsb +
                       " product.ini wants type: " + *parts.RequiredType);
    // The key uses the unit's own byte, for example "1234-R5", and names the pre-programming file.
    const std::string unitKey = parts.Base + "-R" + lsb;

    const bool preprogrammed = in.preprogramming != kNoPreprogramming;
    if (preprogrammed) {
        const std::string name = preprogrammingFileName(unitKey, in.preprogramming);
        const fs::path path = in.appDir / kPreprogrammingFolder / name;
        transcript.write(1, "Selected preprogramming file: " + path.string());
        // A pre-programming file takes the place of the standard configuration, whose keys are
        // then not read.
        if (!fileOpensForReading(path)) return failure("Error: Could not open pre-programming file: " + path.string());
        unit.ConfigWriteFile = path.string();
        unit.ProductionLogLine += ", Cfg:" + name;
    }

    const fs::path cataloguePath = in.appDir / kProductCatalogueName;
    // Checking first gives a missing or unreadable catalogue its own error message.
    if (!fileOpensForReading(cataloguePath))
        return failure("Error: Could not open product file: " + cataloguePath.string());
    const IniFile catalogue(cataloguePath);
    if (catalogue.tooLarge()) return failure(catalogue.tooLargeMessage());
    const IniDocument& ini = catalogue.document();
    const std::vector<std::string> sections = productSections(ini);
    if (sections.empty()) return failure("Error: No valid product definitions in product.ini");
    // The index comes from the selection, but the catalogue is read fresh, so it must still be
    // within the current section list.
    if (in.productIndex >= sections.size())
        return failure("Error: Selected item past last section in product.ini file.");
    const std::string& section = sections[in.productIndex];
    const std::optional<std::string> prodNo = readCatalogueValue(ini, section, "ProdNo");
    if (!prodNo) return failure("Error: No valid product number for " + section + " in product.ini");
    if (!readCatalogueValue(ini, section, "Desc"))
        return failure("Error: No valid product description for " + section + " in product.ini");
    // The full text must match, so reordered or edited sections are refused rather than used for
    // another product.
    if (*prodNo != pn)
        return failure("Error: Product number for " + section + " in product.ini is now " + *prodNo +
                       ", not the selected " + pn);
    // If the key is absent or "NONE", there is no printer name and the default device is used.
    unit.LabelPrinter = readCatalogueValue(ini, "Settings", "LabelPrinter");

    // Keys are built from the unit's byte: lsb "5" reads "R5-ConfigFile" and the others in the
    // same way.
    const auto key = [&](std::string_view suffix) {
        return readCatalogueValue(ini, section, "R" + lsb + std::string(suffix));
    };
    const std::optional<std::string> label = key("-PrinterLabel");
    const std::optional<std::string> configFile = key("-ConfigFile");
    const std::optional<std::string> firmwareFile = key("-FWFile");
    const std::optional<std::string> configDir = key("-ConfigDir");
    const std::optional<std::string> firmwareDir = key("-FWDir");

    // The label is required and is checked before configuration and firmware.
    if (!label)
        return failure("Error: No label file specified in product.ini for product no: " + pn +
                       " hardware type no: " + lsb);
    const fs::path labelPath = in.appDir / kLabelFolder / *label;
    transcript.write(1, "Specified label file: " + labelPath.string());
    if (!fileOpensForReading(labelPath)) return failure("Error: Could not open label file: " + labelPath.string());
    unit.LabelFile = labelPath.string();
    unit.ProductionLogLine += ", Lbl:" + *label;

    // When neither config key is set, ConfigWriteFile stays empty, the unit's configuration is
    // left as it is, and the log shows "Cfg:NONE".
    if (!preprogrammed) {
        if (configFile || configDir) {
            const std::optional<ChosenFile> config =
                chooseFile(in.appDir / kStandardConfigFolder, configFile, configDir, "config", transcript);
            if (!config) return std::nullopt;
            unit.ConfigWriteFile = config->path.string();
            unit.ProductionLogLine += ", Cfg:" + config->name;
        } else {
            unit.ProductionLogLine += ", Cfg:NONE";
        }
    }

    // Firmware is required; at least one of its two keys must be set before chooseFile can be
    // called.
    if (!firmwareFile && !firmwareDir)
        return failure("Error: No firmware file specified in product.ini for product no: " + pn +
                       " hardware type no: " + lsb);
    const std::optional<ChosenFile> firmware =
        chooseFile(in.appDir / kFirmwareFolder, firmwareFile, firmwareDir, "firmware", transcript);
    if (!firmware) return std::nullopt;
    unit.FirmwareFile = firmware->path.string();
    unit.ProductionLogLine += ", FW:" + firmware->name;
    return unit;
}

}  // namespace tarrock
