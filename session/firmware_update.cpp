// The firmware update (state 12): the decision, then one area per visit with a
// reconnection after each, then the checksum check; and the switch to the unit's
// application for the configuration work (state 14).

#include <algorithm>
#include <string>
#include <vector>

#include "base/session_options.h"
#include "base/transcript.h"
#include "files/session_files.h"
#include "link/link.h"
#include "session/run_operation.h"
#include "session/target_info.h"

namespace tarrock {

namespace {

// The Flash BIOS occupies sectors 0-15 of an image; it is written to the unit's
// sectors 16-31 and moved into place by a boot swap. The application starts at
// sector 16.
constexpr std::uint32_t kBiosSectors = 16;
constexpr std::uint32_t kFirstApplicationSector = 16;
constexpr std::uint32_t kBiosCopyLastSector = 31;
constexpr std::uint32_t kApplicationAddress = kFirstApplicationSector * kSectorSize;
// The update needs at least one application sector, and the code buffer holds 2048.
constexpr std::uint32_t kMinSectorsToWrite = kFirstApplicationSector + 1;
constexpr std::uint32_t kMaxSectorsToWrite = 0x80000 / kSectorSize;

enum UpdateMode : std::uint8_t { kAlways = 0, kUpgrade = 1, kDowngrade = 2 };

void writeValue(Transcript& transcript, const std::string& label, std::uint32_t value) {
    transcript.write(1, label + std::to_string(value));
}

}  // namespace

OperationState RunOperation::UpdateFirmware() {
    if (BiosUpdateStep == 0) {
        if (const auto skipOrFail = decideUpdate()) return *skipOrFail;
    }
    if (!FirmwareUpdateWanted) return OperationState::SwitchToPass2;
    writeIdentityLines();
    if (!sectorsToWriteSupported()) return OperationState::Failed;
    eliminateTrailingFF();
    return writeUpdateArea();
}

// Whether this unit's firmware is to be replaced. Returns the next state when it
// is not (skip or failure), nothing when the update goes ahead.
std::optional<OperationState> RunOperation::decideUpdate() {
    const SessionOptions& o = c_.options;
    const FirmwareImage& image = c_.files.firmware;
    const TargetInfo& t = c_.target;
    Transcript& transcript = c_.transcript;
    const auto give = [&](std::initializer_list<const char*> lines, OperationState next) {
        for (const char* line : lines) transcript.write(0, line);
        FirmwareUpdateWanted = false;
        return next;
    };
    if (!o.WriteFirmwareBox) {
        FirmwareUpdateWanted = false;
        return OperationState::SwitchToPass2;
    }
    if (!o.AllowTypeChange) {
        if (image.flashBiosType == 0)
            return give({"Firmware type information not present in file!", "FLASH update cancelled!"},
                        OperationState::Failed);
        if (t.flashBiosType == 0)
            return give({"Firmware type information not present in target!", "FLASH update cancelled!"},
                        OperationState::Failed);
        if (image.flashBiosType != t.flashBiosType)
            return give({"Firmware type change is not allowed!", "FLASH update cancelled!"}, OperationState::Failed);
    }
    if (image.flashBiosType != t.flashBiosType) {
        transcript.write(0, "Changing firmware from type: " + std::to_string(t.flashBiosType) +
                                " to type: " + std::to_string(image.flashBiosType));
        return std::nullopt;
    }
    if (o.FirmwareUpdateMode == kAlways) return std::nullopt;
    if (image.flashBiosVersion == 0)
        return give({"Update cancelled. Version information not present in file!"}, OperationState::Failed);
    if (t.flashBiosVersion == 0)
        return give({"Update cancelled. Version information not present in target!"}, OperationState::Failed);

    const std::uint32_t targetVersion = t.flashBiosVersion & 0xFFFFFF;
    const std::uint32_t fileVersion = image.flashBiosVersion & 0xFFFFFF;
    const bool upgrade = o.FirmwareUpdateMode == kUpgrade;
    const char* skip = upgrade ? "Skipping unnecessary FLASH update." : "Skipping unnecessary FLASH downgrade.";
    if (targetVersion == fileVersion) {
        if (t.checksum == image.calculatedChecksum)
            return give({"Existing firmware version same as file.", skip}, OperationState::SwitchToPass2);
        transcript.write(0, "Existing firmware version same as file, but checksum differs!");
        transcript.write(0, "Updating target firmware for consistency.");
        return std::nullopt;
    }
    if (upgrade && targetVersion > fileVersion)
        return give({"Existing firmware version higher than file.", skip}, OperationState::SwitchToPass2);
    if (o.FirmwareUpdateMode == kDowngrade && targetVersion < fileVersion)
        return give({"Existing firmware version lower than file.", skip}, OperationState::SwitchToPass2);
    return std::nullopt;
}

void RunOperation::writeIdentityLines() {
    const FirmwareImage& f = c_.files.firmware;
    const TargetInfo& t = c_.target;
    Transcript& transcript = c_.transcript;
    writeValue(transcript, "File Flash BIOS Version code: ", f.flashBiosVersion);
    writeValue(transcript, "File Flash BIOS Type code: ", f.flashBiosType);
    writeValue(transcript, "File Application Version code: ", f.applicationVersion);
    writeValue(transcript, "File Application Type code: ", f.applicationType);
    writeValue(transcript, "File Hardware Type code: ", f.hardwareType);
    writeValue(transcript, "File Flash type code: ", f.flashType);
    writeValue(transcript, "File Flash sectors per block info: ", f.flashSectorsPerBlock);
    writeValue(transcript, "File Flash max sectors: ", f.maxFlashSectors);
    writeValue(transcript, "File last data sector: ", f.lastDataSector);
    writeValue(transcript, "Target Flash BIOS Version code: ", t.flashBiosVersion);
    writeValue(transcript, "Target Flash BIOS Type code: ", t.flashBiosType);
    writeValue(transcript, "Target Application Version code: ", t.applicationVersion);
    writeValue(transcript, "Target Application Type code: ", t.applicationType);
    writeValue(transcript, "Target Hardware Type code: ", t.hardwareType);
    writeValue(transcript, "Target Flash type code: ", t.flashType);
    writeValue(transcript, "Target Flash sectors per block info: ", t.flashSectorsPerBlock);
    writeValue(transcript, "Target Flash max sectors: ", t.maxFlashSectors);
    writeValue(transcript, "Target last data sector: ", t.lastDataSector);
}

// A flash size that leaves no application sector, or that exceeds the code buffer,
// would write outside what the image holds: refused before any flash command.
bool RunOperation::sectorsToWriteSupported() {
    if (sectorsToWrite_ >= kMinSectorsToWrite && sectorsToWrite_ <= kMaxSectorsToWrite) return true;
    c_.transcript.write(0, "Error: Target flash size of " + std::to_string(sectorsToWrite_) +
                               " sectors is not supported (" + std::to_string(kMinSectorsToWrite) + " to " +
                               std::to_string(kMaxSectorsToWrite) + "). FLASH update cancelled!");
    return false;
}

// Sectors above the last data sector of both the image and the unit hold only 0xFF
// on both sides and are left out. The application's first sector is always written.
void RunOperation::eliminateTrailingFF() {
    if (!c_.link.Type4Mode || !c_.options.FirmwareFFElimination) return;
    const std::uint64_t lastData = std::max(c_.files.firmware.lastDataSector, c_.target.lastDataSector);
    const std::uint64_t needed = std::max<std::uint64_t>(lastData + 1, kMinSectorsToWrite);
    const std::uint32_t before = sectorsToWrite_;
    if (needed < sectorsToWrite_) sectorsToWrite_ = static_cast<std::uint32_t>(needed);
    c_.transcript.write(1, "FF elimination enabled - total flash sectors to write: " + std::to_string(sectorsToWrite_) +
                               ", eliminated " + std::to_string(before - sectorsToWrite_) + " sectors.");
}

FlashTarget RunOperation::flashTarget() const {
    return FlashTarget{c_.target.flashType, c_.target.hardwareType, c_.target.flashSectorsPerBlock};
}

// Writes the area's sectors and adds the line errors seen meanwhile to the
// update's count. `sent` receives the sectors that went to the unit.
bool RunOperation::writeArea(const FlashArea& area, std::vector<std::uint32_t>& sent) {
    c_.link.lineErrors.reset();
    const bool written = c_.commands.writeBlock(c_.files.firmware.code, flashTarget(), area.first, area.last,
                                                area.address, area.bufferOffset, area.force, firmwareProgress_, &sent);
    updateLineErrors_ += c_.link.lineErrors.seen();
    return written;
}

OperationState RunOperation::writeUpdateArea() {
    Transcript& transcript = c_.transcript;
    std::vector<std::uint32_t> sent;
    const auto writeBios = [&](const char* title, const char* failure, std::uint8_t nextStep) {
        transcript.write(0, title);
        showPhase(RunPhase::writingFlashBios);
        const FlashArea area{kFirstApplicationSector, kBiosCopyLastSector, kApplicationAddress, 0, true};
        if (!writeArea(area, sent)) {
            transcript.write(0, failure);
            return OperationState::Failed;
        }
        // A loader copy that did not arrive intact must never be swapped in.
        if (!readBackArea(area, sent)) return OperationState::Failed;
        if (!c_.commands.BootSwap()) return OperationState::Failed;
        BiosUpdateStep = nextStep;
        return OperationState::Connect;
    };

    switch (BiosUpdateStep) {
    case 0:
        firmwareProgress_ = FirmwareProgress{0, sectorsToWrite_};
        updateLineErrors_ = 0;
        flashReadAnswered_ = readBackUnavailable_ = false;
        if (c_.target.bootFlag) {
            BiosUpdateStep = 2;  // the loader runs from its shadow copy: only the main area is written
        } else {
            firmwareProgress_.total += kBiosSectors;
            BiosUpdateStep = 1;
        }
        return OperationState::UpdateFirmware;
    case 1: return writeBios("Updating Flash BIOS shadow area", "Shadow BIOS update failed. See transcript for details.", 2);
    case 2: return writeBios("Updating Flash BIOS main area", "BIOS update failed. See transcript for details.", 3);
    case 3: {
        transcript.write(0, "Updating Application area");
        showPhase(RunPhase::writingApplication);
        const FlashArea area{kFirstApplicationSector, sectorsToWrite_ - 1, kApplicationAddress, kApplicationAddress,
                             false};
        if (!writeArea(area, sent)) {
            transcript.write(0, "Application update failed. See transcript for details.");
            return OperationState::Failed;
        }
        if (!readBackArea(area, sent)) return OperationState::Failed;
        if (!c_.commands.ResetTarget()) return OperationState::Failed;
        BiosUpdateStep = 4;
        return OperationState::Connect;
    }
    default:
        if (c_.target.checksum != c_.files.firmware.calculatedChecksum) {
            transcript.write(0, "Target checksum differs from file checksum!");
            transcript.write(0, "Flash update failed!");
            transcript.write(1, "Target checksum is: " + std::to_string(c_.target.checksum));
            transcript.write(1, "File checksum is: " + std::to_string(c_.files.firmware.calculatedChecksum));
            return OperationState::Failed;
        }
        transcript.write(0, "Firmware update completed successfully!");
        c_.progress.WriteFirmwareProgress = 100;  // set before each sector, the bar stopped short
        BiosUpdateStep = 0;
        return OperationState::SwitchToPass2;
    }
}

OperationState RunOperation::SwitchToPass2() {
    const SessionOptions& o = c_.options;
    if (c_.link.ProtocolVersion < 3 || !(o.ReadConfigBox || o.WriteConfigBox)) return OperationState::ReadConfigLegacy;
    if (!c_.commands.ResetTarget()) {
        c_.transcript.write(0, "Operation failed. Could not reset target. See transcript for details.");
        return OperationState::Failed;
    }
    c_.transcript.write(0, "Starting target main application");
    c_.transcript.write(2, "Changing operation from pass 1 to pass 2.");
    RunPass = 2;
    return OperationState::Connect;
}

}  // namespace tarrock
