/*
 * Loads a run's input files in a fixed order: SF2 multi file, single firmware image, check of the
 * config read output, config write file. LoadSessionFiles resets the multi-file flags and the
 * config write box text, then runs each step only for the ticked operations; the flags set while
 * reading an SF2 file make later steps skip what that file supplies. The helpers return false to
 * stop, while LoadSessionFiles returns true to stop.
 */
#include "files/session_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "base/session_options.h"
#include "base/transcript.h"
#include "files/file_name.h"
#include "files/hex_reader.h"
#include "files/sfd.h"

namespace tarrock {

namespace {

// Text put in the config write file box when the config comes from the multi file.
constexpr std::string_view kUsingMultiFile = "Using Multi File";
// Extension replaceExtension cuts at when a serial number is added to the config read file name.
constexpr std::string_view kConfigExtension[] = {".cfg"};

// Opens a regular file in binary mode; a folder or a missing file gives nullopt.
std::optional<std::ifstream> openBinary(const std::string& name) {
    // The error_code form makes a filesystem error count as "not a regular file" instead of
    // throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) return std::nullopt;
    std::ifstream in(name, std::ios::binary);
    if (!in.is_open()) return std::nullopt;
    return in;
}

// Step 2: the multi file. False when the run must stop.
bool loadMultiFile(const SessionFilesContext& c, SessionFiles& files) {
    SessionOptions& o = c.options;
    std::optional<std::ifstream> in = openBinary(o.FirmwareFile);
    if (!in) {
        c.transcript.write(0, "Could not open .sf2-file: " + o.FirmwareFile);
        return false;
    }
    c.transcript.write(2, "Examining .sf2-file: " + o.FirmwareFile);
    // ReadSf2File writes its own reason at level 0.
    if (!ReadSf2File(c.transcript, *in, o.FirmwareFile, files.sf2)) return false;
    // In production mode or with write config ticked, using the multi file for config forces write
    // config on, so step 5 is skipped for it.
    if ((o.WriteConfigBox || o.ProductionMode) && o.UseMultiFileForConfig) {
        o.WriteConfigBox = true;
        files.MultiFileConfig = true;
        c.CfgWrFileBox = kUsingMultiFile;
    }
    // With firmware writing ticked, the firmware comes from the multi file, so step 3 is skipped.
    if (o.WriteFirmwareBox) files.MultiFileFirmware = true;
    return true;
}

// Step 3: a single firmware image. False when the run must stop.
bool loadFirmware(const SessionFilesContext& c, SessionFiles& files) {
    const std::string& name = c.options.FirmwareFile;
    if (fileNameContains(name, ".sfd")) {
        std::optional<std::ifstream> in = openBinary(name);
        if (!in) {
            c.transcript.write(0, "Could not open SFD-file: " + name);
            return false;
        }
        // A true result from read_sfd ends the run.
        if (read_sfd(c.transcript, files.firmware, *in, name)) return false;
    } else {
        std::uint32_t byteCount = 0;
        if (!HexReader(c.transcript).ReadFirmwareFile(files.firmware.code, byteCount, name)) {
            c.transcript.write(0, "Error reading firmware file: " + name);
            return false;
        }
    }
    // Runs for SFD and HEX sources alike; a true result from handleFwBuffer ends the run, hence
    // the negation.
    return !handleFwBuffer(ImageFileContext{c.transcript, c.options, c.fromFile, c.boxes}, files.firmware);
}

// Step 4: the config read output is checked, not created: an existing file keeps
// its contents until a read from the unit has succeeded.
bool checkConfigReadOutput(const SessionFilesContext& c, SessionFiles& files) {
    // The read image is reset even though nothing is read into it here.
    std::ranges::fill(files.config.readImage, 0xFF);
    const std::string name = ConfigReadOutputName(c.options);
    if (!CanCreateConfigFile(name)) {
        c.transcript.write(0, "Could not create config file: " + name);
        return false;
    }
    return true;
}

// Step 5: the config write file.
bool loadConfigWriteFile(const SessionFilesContext& c, SessionFiles& files) {
    // Cleared first so that any bytes the config file does not set stay 0xFF.
    std::ranges::fill(files.config.writeImage, 0xFF);
    return ReadConfigFile(c.transcript, c.options, c.options.ConfigWriteFile, files.config.writeImage);
}

}  // namespace

// Steps stop at the first failure; an SF2 failure ends the run before any single-file step.
bool LoadSessionFiles(const SessionFilesContext& c, SessionFiles& files) {
    const SessionOptions& o = c.options;
    files.MultiFileFirmware = false;
    files.MultiFileConfig = false;
    // Reset on every call; loadMultiFile may replace it with kUsingMultiFile.
    c.CfgWrFileBox = o.ConfigWriteFile;

    // The multi file is read only when firmware or config writing is ticked and the name contains
    // ".sf2".
    if ((o.WriteFirmwareBox || o.WriteConfigBox) && fileNameContains(o.FirmwareFile, ".sf2") &&
        !loadMultiFile(c, files))
        return true;
    if (o.WriteFirmwareBox && !files.MultiFileFirmware && !loadFirmware(c, files)) return true;
    if (o.ReadConfigBox && !checkConfigReadOutput(c, files)) return true;
    if (o.WriteConfigBox && !files.MultiFileConfig && !loadConfigWriteFile(c, files)) return true;
    return false;
}

std::string ConfigReadOutputName(const SessionOptions& options) {
    return ConfigReadOutputName(options, options.ConfigReadSerialNumber);
}

std::string ConfigReadOutputName(const SessionOptions& options, std::uint32_t serialNumber) {
    // Without the option the name is used exactly as entered.
    if (!options.AddSerialNumberToFileName) return options.ConfigReadFile;
    return replaceExtension(options.ConfigReadFile, kConfigExtension, std::to_string(serialNumber) + ".cfg");
}

}  // namespace tarrock
