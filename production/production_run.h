#pragma once
// Production mode per unit, as the run calls it (session/run_context.h,
// ProductionUnit): the product's files for the unit's hardware type before the
// files are loaded, and after a good unit its labels and its production log line.
// The main window owns one ProductionRun beside the state it works on and hands it
// to the run (RunContext::production):
//
//     ProductionRun Production(ProductionContext{transcript, clock, Options, ...});
//     RunContext{..., &Production, &Vx};
//
// Per-unit state: ProductionLogLine (restarted by every resolution, completed by
// PrintLabels), LabelFile and the catalogue's label printer (kept until the next
// unit resolves).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "session/run_context.h"

namespace tarrock {

class Clock;
class LabelPrinter;
class ProductionLog;
class Transcript;
struct SessionOptions;

// References to what the main window owns; all must outlive the ProductionRun.
struct ProductionContext {
    Transcript& transcript;
    const Clock& clock;  // the date and time of log lines
    // AppDir is read; a resolved unit sets ConfigWriteFile (and ticks WriteConfigBox)
    // when the product has a configuration, and FirmwareFile.
    SessionOptions& options;
    std::string& CfgWrFileBox;  // the edit boxes that show those two files
    std::string& HexFileBox;
    const std::vector<std::string>& ProductNumbers;  // parallel to ProductBox's items
    std::function<int()> selectedProduct;            // ProductBox's index, -1 for none
    std::function<std::string()> selectedPreprogramming;  // PreprogrammingBox's text
    const std::string& ProductFileNumber;
    int& NumberOfLabels;  // lowered to 10 when a unit prints more
    ProductionLog& log;   // the month's production log; closed: lines are not written
    // The configuration read image: bytes 248-255 are the unit's serial number record.
    const std::vector<std::uint8_t>& configReadImage;
    LabelPrinter& printer;
};

class ProductionRun final : public ProductionUnit {
public:
    explicit ProductionRun(const ProductionContext& context) : c_(context) {}

    // False after its level-0 line; the window's file choices then stay as they were.
    bool ResolveProductionUnit(std::uint32_t hardwareType) override;
    // Writes "<AppDir>/current-label/labelfile.txt" (complete or not at all) from
    // LabelFile with its first "SYYWWTNNNN" replaced by the unit's serial number,
    // adds ", SN:" + the number to ProductionLogLine, and prints the file
    // NumberOfLabels times (at most 10). False after its level-0 line when the unit
    // has no serial number record, the template cannot be read, has no mark, the
    // label file cannot be written or a print command fails.
    bool PrintLabels() override;
    // Appends ProductionLogLine to the open log, synced to the disk at once. A line
    // that cannot be written or synced is reported at level 0 and kept in the
    // transcript, and the unit fails.
    bool WriteProductionLogLine() override;

    const std::string& ProductionLogLine() const { return logLine_; }
    const std::string& LabelFile() const { return labelFile_; }

private:
    ProductionContext c_;
    std::string logLine_;
    std::string labelFile_;
    std::string printerName_;  // empty: the default printer
};

}  // namespace tarrock
