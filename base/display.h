#pragma once
// What the core layers show in the main window, held by the main window's state and
// mirrored by whichever front end draws it (Qt, the command line, tests).

#include <cstdint>
#include <string>

namespace tarrock {

// One column of identity labels: "From target" (t...) or "From file" (f...).
struct IdentityColumn {
    std::string FBVer = "---";       // "Software version number:"
    std::string FBType = "---";      // "Software type number:"
    std::string HWType = "---";      // "Hardware type number:"
    std::string StoredCsum = "---";  // "Stored checksum:"
    std::string CalcCsum = "---";    // "Calculated checksum:"
    std::string ProtVer = "---";     // "KelmCC protocol version:"

    void reset() { *this = IdentityColumn{}; }
};

// What a run is doing at the moment, as the result panel names it.
enum class RunPhase : std::uint8_t {
    none,                // no run
    waitingForUnit,      // the Connect dialog: the unit is to be powered
    waitingForNextUnit,  // "Repeat operation": the last unit passed, the next is to be powered
    restarting,          // the unit restarts (after a written area, or into its application)
    loggingOn,
    identifying,         // identity, checksum and flash information
    writingFlashBios,
    writingApplication,
    verifying,           // the written flash read back
    readingConfig,
    writingConfig,
    finishing,           // elapsed time, labels and production log
};

inline constexpr int kNoPercent = -1;

// The three progress bars, 0-100, and what the run reports beside them.
struct ProgressBars {
    int ReadConfigProgress = 0;
    int WriteConfigProgress = 0;
    int WriteFirmwareProgress = 0;
    RunPhase Phase = RunPhase::none;
    // The phase's own progress, 0-100, for phases without a bar (read-back,
    // restart); kNoPercent otherwise.
    int PhasePercent = kNoPercent;
    // The unit's flash or config memory is being written: a run ended now leaves
    // the unit partly written.
    bool UnitBeingWritten = false;
};

// Modal questions that need a real toolkit; the GUI shows boxes, the command line
// prints or asks on the terminal, tests script the answers.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A message box with one OK button.
    virtual void messageBox(const std::string& text, const std::string& caption) = 0;
    // A Yes/No question; true for Yes.
    virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
};

}  // namespace tarrock
