/*
 * Links ProductionRun to unit resolution and to the production log. ResolveProductionUnit gathers
 * the window's selections into the input and applies the result only on success. It keeps the
 * label file, printer name and log line for PrintLabels and WriteProductionLogLine, which must run
 * after it.
 */
#include "production/production_run.h"

#include "base/clock.h"
#include "base/format.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "production/product_resolution.h"
#include "production/production_log.h"

namespace tarrock {

bool ProductionRun::ResolveProductionUnit(std::uint32_t hardwareType) {
    // Clearing first means a unit that fails leaves no log line from the previous unit.
    logLine_.clear();
    const int index = c_.selectedProduct();
    if (index < 0 || static_cast<std::size_t>(index) >= c_.ProductNumbers.size()) {
        c_.transcript.write(0, "Error: No product selected.");
        return false;
    }
    const WallTime now = c_.clock.wallNow();
    const UnitResolutionInput input{.appDir = c_.options.AppDir,
                                    .hardwareType = hardwareType,
                                    .productNumber = c_.ProductNumbers[index],
                                    .productIndex = static_cast<std::size_t>(index),
                                    .preprogramming = c_.selectedPreprogramming(),
                                    .productFileNumber = c_.ProductFileNumber,
                                    .timestamp = shortDate(now) + " " + longTime(now)};
    const std::optional<UnitFiles> unit = resolveProductionUnit(input, c_.transcript);
    if (!unit) return false;
    // An empty ConfigWriteFile leaves the configuration options, including WriteConfigBox, as they
    // were.
    if (!unit->ConfigWriteFile.empty()) {
        c_.options.ConfigWriteFile = c_.CfgWrFileBox = unit->ConfigWriteFile;
        c_.options.WriteConfigBox = true;
    }
    c_.options.FirmwareFile = c_.HexFileBox = unit->FirmwareFile;
    labelFile_ = unit->LabelFile;
    // An empty name makes the printer use its default device, "lpt1" on Windows.
    printerName_ = unit->LabelPrinter.value_or("");
    logLine_ = unit->ProductionLogLine;
    return true;
}

bool ProductionRun::WriteProductionLogLine() {
    // Both error lines go to the transcript, so the unit's log line is still kept there when the
    // write or sync fails.
    if (c_.log.writeLine(logLine_)) return true;
    c_.transcript.write(0, "Error: Could not write to production log file: " + c_.log.path().string());
    c_.transcript.write(0, "Production log line: " + logLine_);
    return false;
}

}  // namespace tarrock
