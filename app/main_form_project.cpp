// Project files: the default project at start-up and exit, and the File menu.
#include "app/ini_values.h"
#include "app/main_form.h"
#include "base/leading_number.h"

namespace tarrock {

namespace {

constexpr std::string_view kProjectFilter = "Prj files (*.prj)|*.PRJ";

// "COM3", "com12", "COMX": the number from the fourth character, clamped to 1..8.
std::uint8_t comPortFromText(const std::string& text) {
    const std::int64_t number = text.size() > 3 ? leadingIntegerOrZero(std::string_view(text).substr(3)) : 0;
    const std::uint8_t port = static_cast<std::uint8_t>(number);
    return port == 0 ? 1 : port > 8 ? 8 : port;
}

}  // namespace

void TForm1::loadFileName(std::string& field, EditBoxState& box, const std::string& value) {
    // A name too long for the field is ignored as if it were missing, never cut
    // to a different path.
    const std::string appDir = Options.AppDir.string();
    const std::string& name = value.size() > kMaxFileNameLength ? appDir : value;
    box.Text = name == appDir ? std::string() : name;
    field = name;
}

void TForm1::LoadProject(const std::filesystem::path& path) {
    const IniFile ini(path);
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
    SetProductionMode(readBool(ini, "Production mode", "Enabled", false));
    changed();
}

bool TForm1::SaveProject(const std::filesystem::path& path) {
    IniFile ini(path);
    bool ok = ini.write("Settings", "Comport", "COM" + std::to_string(Options.ComPortNumber));
    ok = writeBool(ini, "Production mode", "Enabled", Options.ProductionMode) && ok;
    ok = writeInteger(ini, "Production mode", "VX Station no", Options.VXStationNumber) && ok;
    ok = writeInteger(ini, "Production mode", "VX Serial no", Options.VXSerialNumber) && ok;
    if (!Options.ProductionMode) {
        ok = writeBool(ini, "Debug", "LogToFile", transcript.loggingToFile()) && ok;
        // A name that cannot be stored as a value (a line break in it) fails the save.
        ok = ini.write("Files", "ConfigReadFile", Options.ConfigReadFile) && ok;
        ok = ini.write("Files", "ConfigWriteFile", Options.ConfigWriteFile) && ok;
        ok = ini.write("Files", "FirmwareFile", Options.FirmwareFile) && ok;
        ok = writeBool(ini, "Session control", "Repeat", Options.repeatBox) && ok;
        ok = writeBool(ini, "Session control", "Read Config", Options.ReadConfigBox) && ok;
        ok = writeBool(ini, "Session control", "Write Config", Options.WriteConfigBox) && ok;
        ok = writeBool(ini, "Session control", "Write Firmware", Options.WriteFirmwareBox) && ok;
        ok = writeBool(ini, "Session options", "Add checksum", Options.AddChecksum) && ok;
        ok = writeBool(ini, "Session options", "Use FF elimination", Options.FirmwareFFElimination) && ok;
        ok = writeInteger(ini, "Session options", "Update mode", Options.FirmwareUpdateMode) && ok;
        ok = writeInteger(ini, "Session options", "Read back written flash", Options.FirmwareReadBack) && ok;
        ok = writeBool(ini, "Config Read Options", "Use FF elimination", Options.ConfigReadFFElimination) && ok;
        ok = writeBool(ini, "Config Read Options", "Add serial number", Options.AddSerialNumberToFileName) && ok;
        ok = writeInteger(ini, "Config Read Options", "Serial number", Options.ConfigReadSerialNumber) && ok;
        ok = writeBool(ini, "Config Write Options", "Use FF elimination", Options.ConfigWriteFFElimination) && ok;
        ok = writeInteger(ini, "VX Update Options", "Update mode", Options.VXUpdateMode) && ok;
        ok = writeBool(ini, "VX Update Options", "Keep existing blocks", Options.KeepExistingBlocks) && ok;
        ok = writeBool(ini, "VX Update Options", "Keep existing user data", Options.KeepExistingUserData) && ok;
        ok = writeBool(ini, "VX Update Options", "Write local settings", Options.WriteLocalSettings) && ok;
    }
    // Nothing reaches the disk unless every value could be stored.
    if (ok && ini.save()) return true;
    const std::string message = "Error: Could not write project file: " + path.string();
    WriteTranscript(0, message);
    toolkit_.messageBox(message, std::string(kApplicationTitle));
    return false;
}

void TForm1::OpenPrjMenuClick() {
    const std::optional<std::string> chosen =
        toolkit_.openFileDialog({Options.AppDir.string(), "", "prj", std::string(kProjectFilter)});
    if (!chosen) return;
    WriteTranscript(2, "Selected project file: " + *chosen);
    LoadProject(*chosen);
}

void TForm1::SavePrjMenuClick() {
    const std::optional<std::string> chosen =
        toolkit_.saveFileDialog({Options.AppDir.string(), "", "prj", std::string(kProjectFilter)});
    if (!chosen) return;
    WriteTranscript(2, "Saving settings to project file: " + *chosen);
    SaveProject(*chosen);
}

}  // namespace tarrock
