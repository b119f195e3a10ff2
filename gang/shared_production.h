#pragma once
// Production mode shared by the lanes of a gang: the product the operator chose
// from the catalogue, the production log and the label printing. Each lane resolves
// and programs its own units (ProductionRun on the lane's own state); the label file
// and its printing, and each production log line, belong to one lane at a time.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "production/label_printer.h"
#include "production/production_log.h"
#include "production/production_run.h"

namespace tarrock {

// What the operator chose in the window's production group, read once.
struct ProductionChoice {
    std::vector<std::string> productNumbers;  // ProductNumbers
    int selectedProduct = -1;                 // ProductBox's index
    std::string preprogramming;               // PreprogrammingBox's text
    std::string productFileNumber;
    int numberOfLabels = 0;
};

class SharedProduction {
public:
    // `log` must outlive the gang. `makePrinter` gives each lane a printer that
    // reports into the lane's transcript.
    SharedProduction(ProductionChoice choice, ProductionLog& log,
                     std::function<std::unique_ptr<LabelPrinter>(Transcript&)> makePrinter)
        : choice(std::move(choice)), log(log), makePrinter(std::move(makePrinter)) {}

    const ProductionChoice choice;
    ProductionLog& log;
    const std::function<std::unique_ptr<LabelPrinter>(Transcript&)> makePrinter;
    std::mutex labels;  // the label file and the printer
    std::mutex logLines;
};

// One lane's production unit.
class LaneProduction final : public ProductionUnit {
public:
    // The references are the lane's own state (see ProductionContext).
    LaneProduction(SharedProduction& shared, Transcript& transcript, const Clock& clock, SessionOptions& options,
                   std::string& CfgWrFileBox, std::string& HexFileBox, const std::vector<std::uint8_t>& configReadImage);

    bool ResolveProductionUnit(std::uint32_t hardwareType) override { return run_.ResolveProductionUnit(hardwareType); }
    bool PrintLabels() override;
    bool WriteProductionLogLine() override;

private:
    SharedProduction& shared_;
    int numberOfLabels_;
    std::unique_ptr<LabelPrinter> printer_;
    ProductionRun run_;
};

}  // namespace tarrock
