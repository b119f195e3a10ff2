// The three "file ->" buttons of the main window.
#include <fstream>

#include "app/main_form.h"

namespace tarrock {

namespace {

constexpr std::string_view kFirmwareFilter =
    "Hex/SFD/SF2 files (*.hex,*.s19,*.s28,*.bnk,*.sfd,*.sf2)|*.HEX;*.S19;*.S28;*.BNK;*.SFD;*.SF2";

// A directory is refused first because opening it as a stream can succeed on some systems. The
// error_code overload keeps is_directory from throwing on a bad path.
bool opensForReading(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return in.is_open();
}

// The dialog for a config file: it starts at the current file, or in the
// application folder when there is none, and offers the format in use.
FileDialogRequest configFileRequest(const SessionOptions& options, const std::string& current, bool upperCasePattern) {
    // The upper-case pattern is used for the open dialog of the write file, and the lower-case one
    // for the save dialog of the read file.
    const std::string pattern = options.ConfigBinaryFormat ? (upperCasePattern ? "*.BIN" : "*.bin")
                                                           : (upperCasePattern ? "*.CFG" : "*.cfg");
    const std::string description = options.ConfigBinaryFormat ? "Config files (*.bin)" : "Config files (*.cfg)";
    return {current.empty() ? options.AppDir.string() : current, "", "cfg", description + "|" + pattern};
}

}  // namespace

// A name longer than kMaxFileNameLength is reported at level 0 and rejected, and the caller then
// keeps its previous file.
bool TForm1::acceptableFileName(const std::string& path) {
    if (path.size() <= kMaxFileNameLength) return true;
    WriteTranscript(0, "Error: File name longer than " + std::to_string(kMaxFileNameLength) +
                           " characters: " + path);
    return false;
}

void TForm1::HexFileButtonClick() {
    const std::optional<std::string> chosen =
        toolkit_.openFileDialog({Options.FirmwareFile, "", "hex", std::string(kFirmwareFilter)});
    if (!chosen || !acceptableFileName(*chosen)) return;
    const std::string shownBefore = HexFileBox.Text;
    // The box shows the new name and changed() runs before the open check. If the check fails, the
    // box goes back to the previous text.
    HexFileBox.Text = *chosen;
    changed();
    if (opensForReading(*chosen)) {
        WriteTranscript(2, "Selected file: " + *chosen);
        Options.FirmwareFile = *chosen;
    } else {
        WriteTranscript(0, "Could not open file " + *chosen);
        HexFileBox.Text = shownBefore;  // the box shows the file that will be used
    }
    changed();
}

// A save dialog with no open check, because this file is the one that a config read will write.
void TForm1::cfgRdFileButtonClick() {
    const std::optional<std::string> chosen =
        toolkit_.saveFileDialog(configFileRequest(Options, Options.ConfigReadFile, false));
    if (!chosen || !acceptableFileName(*chosen)) return;
    CfgRdFileBox.Text = *chosen;
    WriteTranscript(2, "Selected config read file: " + *chosen);
    Options.ConfigReadFile = *chosen;
    changed();
}

// The file is opened in text mode here and kept open, so it can be listed below when needed.
void TForm1::cfgWrFileButtonClick() {
    const std::optional<std::string> chosen =
        toolkit_.openFileDialog(configFileRequest(Options, Options.ConfigWriteFile, true));
    if (!chosen || !acceptableFileName(*chosen)) return;
    const std::string shownBefore = CfgWrFileBox.Text;
    CfgWrFileBox.Text = *chosen;
    changed();
    std::ifstream in;
    // The stream is opened only after opensForReading agrees, so a directory leaves it closed and
    // takes the error path.
    if (opensForReading(*chosen)) in.open(*chosen);
    if (!in.is_open()) {
        WriteTranscript(0, "Could not open config file " + *chosen);
        CfgWrFileBox.Text = shownBefore;
        changed();
        return;
    }
    WriteTranscript(2, "Selected config write file: " + *chosen);
    Options.ConfigWriteFile = *chosen;
    // The file is listed only at debug level 4 and only for text configs, because binary files are
    // not split into lines.
    if (Options.DebugLevel > 3 && !Options.ConfigBinaryFormat) {
        // Lines longer than a piece are listed piece by piece.
        constexpr std::size_t kPiece = 254;
        std::string line;
        while (std::getline(in, line)) {
            // Removes the carriage return of a CRLF line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // The at == 0 test makes an empty line produce one empty entry. A 600-character line
            // gives pieces at 0, 254 and 508, of 254, 254 and 92 characters.
            for (std::size_t at = 0; at == 0 || at < line.size(); at += kPiece)
                WriteTranscript(0, std::string_view(line).substr(at, kPiece));
        }
    }
    changed();
}

}  // namespace tarrock
