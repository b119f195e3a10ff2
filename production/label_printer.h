#pragma once
// Sending a label file to the label printer. The system's printer runs a print
// command without a shell: on POSIX the CUPS client, "lp [-d PRINTER] FILE"; on
// Windows a copy of the file to the printer device ("lpt1", or the named printer
// share). Tests supply their own printer and record the calls.

#include <filesystem>
#include <memory>
#include <string>

namespace tarrock {

class Transcript;

class LabelPrinter {
public:
    virtual ~LabelPrinter() = default;
    // The command as an operator would type it, for the transcript.
    virtual std::string commandText(const std::filesystem::path& file, const std::string& printerName) const = 0;
    // Prints `file` once on `printerName` (empty: the default printer). Returns
    // only when the command has finished; false when it failed.
    virtual bool print(const std::filesystem::path& file, const std::string& printerName) = 0;
};

// The platform's printer. What the print command says goes to `transcript` (its
// output at level 1; why it failed at level 0). `program` names the CUPS client on
// POSIX (looked up on PATH) and is not used on Windows.
std::unique_ptr<LabelPrinter> makeSystemLabelPrinter(Transcript& transcript, std::string program = "lp");

}  // namespace tarrock
