#pragma once
// Loading a run's input files before it talks to the unit: the firmware (HEX,
// S-record, banked HEX, SFD, or an SF2 multi file), the config file to be written,
// and a check of the config file to be read into. The firmware file's extension
// decides the reader; extensions count in the file name only, in all-lower or
// all-upper case.

#include <cstdint>
#include <string>

#include "files/config_file.h"
#include "files/firmware_image.h"
#include "files/sf2.h"

namespace tarrock {

class Transcript;
class MessageBoxes;
struct IdentityColumn;
struct SessionOptions;

// The run's images and what the loading decided. One instance in the main window;
// everything holds until the next LoadSessionFiles.
struct SessionFiles {
    FirmwareImage firmware;
    ConfigImage config;
    Sf2File sf2;
    // The firmware comes from `sf2`: the run picks the block for the connected unit
    // (SelectSf2Blocks) and then runs handleFwBuffer. `firmware` is not loaded here.
    bool MultiFileFirmware = false;
    // The config data come from `sf2`; the config write file is not read.
    bool MultiFileConfig = false;
};

// What LoadSessionFiles uses of the main window.
struct SessionFilesContext {
    Transcript& transcript;
    // "Write config from file" is ticked when the multi file supplies the config.
    SessionOptions& options;
    IdentityColumn& fromFile;  // the "From file" labels
    MessageBoxes& boxes;
    std::string& CfgWrFileBox;  // text of the config write file box
};

// Loads what the ticked operations need. Returns true when the run must stop (the
// reason is in the transcript at level 0), false when everything is ready. With
// "Read config to file" ticked, the output file is only checked: it is written
// (WriteConfigFile) when the read from the unit has succeeded, so a failed run never
// empties an existing file.
bool LoadSessionFiles(const SessionFilesContext& context, SessionFiles& files);

// The config read output file: the config read file name, or, with "Add serial
// number", its file name cut at the first ".cfg" (or ".CFG") followed by the serial
// number and ".cfg" ("unit.cfg" and 1234 give "unit1234.cfg"; "unit" gives
// "unit1234.cfg"). The folder part is kept as it is.
std::string ConfigReadOutputName(const SessionOptions& options);
// The same with the serial number a run has taken for its file.
std::string ConfigReadOutputName(const SessionOptions& options, std::uint32_t serialNumber);

}  // namespace tarrock
