/*
 * Builds one lane's production unit: a ProductionRun that works on the lane's own transcript,
 * options and file boxes while reading the gang's shared product choice and production log. Label
 * printing and production log lines run only while the matching shared mutex is held, so two lanes
 * never do either at once. Resolving a unit takes no lock.
 */
#include "gang/shared_production.h"

namespace tarrock {

// run_ is declared after numberOfLabels_ and printer_, so both exist before run_ takes references
// to them. The product index and preprogramming text are passed as lambdas that read the shared
// choice.
LaneProduction::LaneProduction(SharedProduction& shared, Transcript& transcript, const Clock& clock,
                               SessionOptions& options, std::string& CfgWrFileBox, std::string& HexFileBox,
                               const std::vector<std::uint8_t>& configReadImage)
    : shared_(shared),
      numberOfLabels_(shared.choice.numberOfLabels),
      printer_(shared.makePrinter(transcript)),
      run_(ProductionContext{transcript,
                             clock,
                             options,
                             CfgWrFileBox,
                             HexFileBox,
                             shared.choice.productNumbers,
                             [&shared] { return shared.choice.selectedProduct; },
                             [&shared] { return shared.choice.preprogramming; },
                             shared.choice.productFileNumber,
                             numberOfLabels_,
                             shared.log,
                             configReadImage,
                             *printer_}) {}

bool LaneProduction::PrintLabels() {
    const std::lock_guard lock(shared_.labels);
    return run_.PrintLabels();
}

bool LaneProduction::WriteProductionLogLine() {
    const std::lock_guard lock(shared_.logLines);
    return run_.WriteProductionLogLine();
}

}  // namespace tarrock
