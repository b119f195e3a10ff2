#pragma once
// Every operator choice a run uses. The main window owns the one instance; the
// option dialogs and menu handlers edit it, the session, the link and production
// read it. Start-up values as the window is constructed.

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarrock {

struct SessionOptions {
    std::filesystem::path AppDir;          // working directory at start-up
    std::uint8_t ComPortNumber = 1;        // 1..8: "COM1".."COM8"
    std::uint8_t DebugLevel = 0;           // 0..4
    bool LogToFile = false;
    std::uint8_t ExpertLevel = 0;          // 0, 1 or 2; never stored
    std::string LogonPassword;             // never stored
    bool ProductionMode = false;

    // Check boxes of the main window.
    bool ReadConfigBox = false;   // "Read config to file"
    bool WriteConfigBox = false;  // "Write config from file"
    bool WriteFirmwareBox = false;  // "Update firmware"
    bool repeatBox = false;       // "Repeat operation"

    std::string ConfigReadFile;
    std::string ConfigWriteFile;
    std::string FirmwareFile;

    // Firmware update options.
    std::uint8_t FirmwareUpdateMode = 0;  // 0 always, 1 upgrade, 2 downgrade
    bool AddChecksum = true;
    bool FirmwareBlockVerify = false;
    bool FirmwareByteVerify = false;
    bool FirmwareFFElimination = true;
    bool AllowTypeChange = false;
    // Read back written flash and compare it with the image: 0 never, 1 when the
    // line had errors during the writes of this update, 2 always.
    std::uint8_t FirmwareReadBack = 1;

    // Config write options.
    bool ConfigWriteFFElimination = true;
    bool ConfigWriteByteVerify = true;
    bool AllowManufacturingWrites = false;
    bool UseMultiFileForConfig = true;

    // Config read options.
    bool AddSerialNumberToFileName = false;
    std::uint32_t ConfigReadSerialNumber = 0;
    bool ConfigReadFFElimination = true;

    // Config target options.
    std::uint8_t ConfigTarget = 0;  // 0 config part of EEPROM, 1 entire EEPROM, 2 entire data flash
    bool ConfigBinaryFormat = false;

    // VX update options.
    std::uint8_t VXUpdateMode = 0;  // 0 always, 1 upgrade, 2 downgrade
    bool KeepExistingBlocks = true;
    bool KeepExistingUserData = true;
    bool VXByteVerify = true;
    bool WriteLocalSettings = true;
    std::int32_t VXSerialNumber = 0;
    std::uint8_t VXStationNumber = 0;

    // Communication dialog.
    bool EncryptionEnabled = true;  // not "Bypass data encryption"
    bool LowSpeedOnly = false;      // "Use low speed only (9600 Baud)"
};

}  // namespace tarrock
