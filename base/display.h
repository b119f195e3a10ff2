#pragma once
// What the core layers show in the main window, held by the main window's state and
// mirrored by whichever front end draws it (Qt, the command line, tests).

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

// The three progress bars, 0-100.
struct ProgressBars {
    int ReadConfigProgress = 0;
    int WriteConfigProgress = 0;
    int WriteFirmwareProgress = 0;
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
