// Project files: the default project at start-up and exit, and the File menu.
#include "app/ini_values.h"
#include "app/main_form.h"
#include "base/leading_number.h"

namespace tarrock {

namespace {

constexpr std::string_view kProjectFilter = "Prj files (*.prj)|*.PRJ";
constexpr std::int64_t kLargestWindowSide = 16384;  // pixels; larger values read as the default

// "COM3", "com12", "COMX": the number from the fourth character, clamped to 1..8.
std::uint8_t comPortFromText(const std::string& text) {
    // The number is read from the fourth character onward. For example, "COM3" gives 3, "COM12" is
    // clamped to 8, and "COMX" or a text of three or fewer characters gives 1.
    const std::int64_t number = text.size() > 3 ? leadingIntegerOrZero(std::string_view(text).substr(3)) : 0;
    const std::uint8_t port = static_cast<std::uint8_t>(number);
    return port == 0 ? 1 : port > 8 ? 8 : port;
}

}  // namespace

std::string TForm1::shownFileName(const std::string& field) const {
    // The application folder stands for "no file chosen".
    return field == Options.AppDir.string() ? std::string() : field;
}

// Example: a stored name longer than kMaxFileNameLength leaves the field holding the application
// folder and the box empty.
void TForm1::loadFileName(std::string& field, EditBoxState& box, const std::string& value) {
    // A name too long for the field is ignored as if it were missing, never cut
    // to a different path.
    const std::string appDir = Options.AppDir.string();
    const std::string& name = value.size() > kMaxFileNameLength ? appDir : value;
    field = name;
    box.Text = shownFileName(field);
}

void TForm1::LoadProject(const std::filesystem::path& path) {
    const IniFile ini(path);
    // A file that is too large is reported, and the keys are still read, falling back to their
    // defaults.
    if (ini.tooLarge()) WriteTranscript(0, ini.tooLargeMessage());
    const std::string appDir = Options.AppDir.string();
    Options.ComPortNumber = comPortFromText(ini.readString("Settings", "Comport", "COM1"));
    SetLogging(readBool(ini, "Debug", "LogToFile", false));
    loadFileName(Options.ConfigReadFile, CfgRdFileBox, ini.readString("Files", "ConfigReadFile", appDir));
    loadFileName(Options.ConfigWriteFile, CfgWrFileBox, ini.readString("Files", "ConfigWriteFile", appDir));
    loadFileName(Options.FirmwareFile, HexFileBox, ini.readString("Files", "FirmwareFile", appDir));
    Options.repeatBox = readBool(ini, "Session control", "Repeat", false);
    Options.ReadConfigBox = readBool(ini, "Session control", "Read Config", false);
    Options.WriteConfigBox = readBool(ini, "Session control", "Write Config", false);
    Options.WriteFirmwareBox = readBool(ini, "Session control", "Write Firmware", false);
    Options.AddChecksum = readBool(ini, "Session options", "Add checksum", true);
    Options.FirmwareFFElimination = readBool(ini, "Session options", "Use FF elimination", true);
    Options.FirmwareUpdateMode = static_cast<std::uint8_t>(readInteger(ini, "Session options", "Update mode", 0));
    const std::int64_t readBack = readInteger(ini, "Session options", "Read back written flash", 1);
    // Read-back values other than 0 or 2 become 1, matching the dialog's encoding.
    Options.FirmwareReadBack = readBack == 0 || readBack == 2 ? static_cast<std::uint8_t>(readBack) : 1;
    Options.AddSerialNumberToFileName = readBool(ini, "Config Read Options", "Add serial number", false);
    Options.ConfigReadFFElimination = readBool(ini, "Config Read Options", "Use FF elimination", true);
    Options.ConfigReadSerialNumber = readSerialNumber(ini, "Config Read Options", "Serial number");
    Options.ConfigWriteFFElimination = readBool(ini, "Config Write Options", "Use FF elimination", true);
    Options.VXUpdateMode = static_cast<std::uint8_t>(readInteger(ini, "VX Update Options", "Update mode", 0));
    Options.KeepExistingBlocks = readBool(ini, "VX Update Options", "Keep existing blocks", true);
    Options.KeepExistingUserData = readBool(ini, "VX Update Options", "Keep existing user data", true);
    Options.WriteLocalSettings = readBool(ini, "VX Update Options", "Write local settings", true);
    Options.VXSerialNumber = static_cast<std::int32_t>(readInteger(ini, "Production mode", "VX Serial no", 0));
    Options.VXStationNumber = static_cast<std::uint8_t>(readInteger(ini, "Production mode", "VX Station no", 0));
    for (auto [key, side] : {std::pair{"Width", &WindowWidth}, std::pair{"Height", &WindowHeight}}) {
        const std::int64_t value = readInteger(ini, "Window", key, 0);
        *side = value > 0 && value <= kLargestWindowSide ? static_cast<int>(value) : 0;
    }
    const bool enabled = readBool(ini, "Production mode", "Enabled", false);
    // Production mode is applied last because switching it on overwrites many of the options just
    // loaded.
    SetProductionMode(enabled);
    // A catalogue missing for a moment must not turn production mode off for good.
    productionModePending_ = enabled && !Options.ProductionMode;
    changed();
}

// Stores the options under fixed section and key names that LoadProject reads back.
bool TForm1::SaveProject(const std::filesystem::path& path) {
    IniFile ini(path);
    // Each value on its own: one that cannot be stored is reported by its key and
    // skipped, so the others (above all the serial-number counters) still reach the disk.
    std::vector<std::string> problems;
    const auto stored = [&](bool written, std::string_view section, std::string_view key) {
        if (written) return;
        problems.push_back("Error: Could not save " + std::string(section) + "/" + std::string(key) +
                           " in project file: " + path.string());
    };
    const auto put = [&](std::string_view section, std::string_view key, const std::string& value) {
        stored(ini.write(section, key, value), section, key);
    };
    const auto flag = [&](std::string_view section, std::string_view key, bool value) {
        stored(writeBool(ini, section, key, value), section, key);
    };
    const auto number = [&](std::string_view section, std::string_view key, std::int64_t value) {
        stored(writeInteger(ini, section, key, value), section, key);
    };
    // A pending production mode counts as on, so saving while the catalogue is missing does not
    // write Enabled as false.
    const bool production = Options.ProductionMode || productionModePending_;
    put("Settings", "Comport", "COM" + std::to_string(Options.ComPortNumber));
    flag("Production mode", "Enabled", production);
    number("Production mode", "VX Station no", Options.VXStationNumber);
    number("Production mode", "VX Serial no", Options.VXSerialNumber);
    if (WindowWidth > 0 && WindowHeight > 0) {  // a window has been shown (not tarrock-cli)
        number("Window", "Width", WindowWidth);
        number("Window", "Height", WindowHeight);
    }
    // In production mode the operator's ordinary settings are not written, so the file keeps what
    // it held for them.
    if (!production) {
        flag("Debug", "LogToFile", transcript.loggingToFile());
        put("Files", "ConfigReadFile", Options.ConfigReadFile);
        put("Files", "ConfigWriteFile", Options.ConfigWriteFile);
        put("Files", "FirmwareFile", Options.FirmwareFile);
        flag("Session control", "Repeat", Options.repeatBox);
        flag("Session control", "Read Config", Options.ReadConfigBox);
        flag("Session control", "Write Config", Options.WriteConfigBox);
        flag("Session control", "Write Firmware", Options.WriteFirmwareBox);
        flag("Session options", "Add checksum", Options.AddChecksum);
        flag("Session options", "Use FF elimination", Options.FirmwareFFElimination);
        number("Session options", "Update mode", Options.FirmwareUpdateMode);
        number("Session options", "Read back written flash", Options.FirmwareReadBack);
        flag("Config Read Options", "Use FF elimination", Options.ConfigReadFFElimination);
        flag("Config Read Options", "Add serial number", Options.AddSerialNumberToFileName);
        number("Config Read Options", "Serial number", Options.ConfigReadSerialNumber);
        flag("Config Write Options", "Use FF elimination", Options.ConfigWriteFFElimination);
        number("VX Update Options", "Update mode", Options.VXUpdateMode);
        flag("VX Update Options", "Keep existing blocks", Options.KeepExistingBlocks);
        flag("VX Update Options", "Keep existing user data", Options.KeepExistingUserData);
        flag("VX Update Options", "Write local settings", Options.WriteLocalSettings);
    }
    // The save is attempted even after some values failed, and every problem is reported together.
    if (!ini.save()) problems.push_back("Error: Could not write project file: " + path.string());
    return reportSaveProblems(problems);
}

bool TForm1::StoreSerialNumbers() {
    // Only the counters; every other line of the default project stays as it is. In
    // production mode the config read number cannot move, and its key belongs to
    // the operator's ordinary settings, which production mode leaves alone.
    IniFile ini(DefaultProjectPath());
    // The result of each write is not checked here; only a failed save is reported.
    writeInteger(ini, "Production mode", "VX Serial no", Options.VXSerialNumber);
    if (!Options.ProductionMode)
        writeInteger(ini, "Config Read Options", "Serial number", Options.ConfigReadSerialNumber);
    if (ini.save()) return true;
    return reportSaveProblems({"Error: Could not write project file: " + ini.path().string()});
}

bool TForm1::reportSaveProblems(const std::vector<std::string>& problems) {
    if (problems.empty()) return true;
    // Called from another thread, it posts a copy of the problems to the window thread and returns
    // false at once.
    if (std::this_thread::get_id() != windowThread_) {
        // A lane storing the counters: the window's transcript and message boxes
        // belong to the window's thread.
        toolkit_.post([this, problems] { reportSaveProblems(problems); });
        return false;
    }
    std::string message;
    for (const std::string& problem : problems) {
        WriteTranscript(0, problem);
        // Every problem goes to the transcript, and all of them are shown together in one message
        // box.
        message += (message.empty() ? "" : "\n") + problem;
    }
    toolkit_.messageBox(message, std::string(kApplicationTitle));
    return false;
}

void TForm1::OpenPrjMenuClick() {
    const std::optional<std::string> chosen =
        toolkit_.openFileDialog({Options.AppDir.string(), "", "prj", std::string(kProjectFilter)});
    if (!chosen) return;
    WriteTranscript(2, "Selected project file: " + *chosen);
    // The dialog starts in the application folder. No length check is made, because LoadProject's
    // loadFileName handles long names per field.
    LoadProject(*chosen);
}

void TForm1::SavePrjMenuClick() {
    const std::optional<std::string> chosen =
        toolkit_.saveFileDialog({Options.AppDir.string(), "", "prj", std::string(kProjectFilter)});
    if (!chosen) return;
    WriteTranscript(2, "Saving settings to project file: " + *chosen);
    // The result is not used, because SaveProject reports its own problems.
    SaveProject(*chosen);
}

}  // namespace tarrock
