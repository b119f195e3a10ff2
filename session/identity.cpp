// Reading the unit's identity: the information blocks, the checksum, the target
// check and the flash information (states 6 and 8-11, and 67).

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/display.h"
#include "base/format.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/session_files.h"
#include "link/link.h"
#include "link/payload.h"
#include "link/target_types.h"
#include "session/run_operation.h"
#include "session/target_info.h"

namespace tarrock {

namespace {

// Flash addresses of the two blocks for protocol version 1, and the words to read.
constexpr std::uint32_t kFlashBiosBlockAddress = 400;
constexpr std::uint32_t kApplicationBlockAddress = 4096;
// FlashRead counts 4-byte words, so the block's byte size is divided by four.
constexpr unsigned kInfoBlockWords = kInfoBlockSize / 4;

// Shares its first three bytes with kChecksumMarker.
constexpr std::array<std::uint8_t, 5> kType4Marker = {0x63, 0x10, 0x27, 0x77, 0x01};
constexpr std::array<std::uint8_t, 3> kInfoMarker = {0x67, 0x11, 0x13};
constexpr std::array<std::uint8_t, 3> kChecksumMarker = {0x63, 0x10, 0x27};
// Shown in the identity columns for a field whose block lacks its marker.
constexpr const char* kNotStored = "Not stored";

template <std::size_t N>
bool hasMarker(std::span<const std::uint8_t> block, std::size_t at, const std::array<std::uint8_t, N>& marker) {
    // No bounds check: callers keep at + N within the block.
    return std::equal(marker.begin(), marker.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
}

void writeIncorrectHardware(Transcript& transcript, std::uint32_t target, std::uint32_t file) {
    transcript.write(0, "Incorrect target hardware type: " + std::to_string(target) +
                            " File supports hardware type: " + std::to_string(file));
}

// Both hardware types are known and differ.
bool hardwareTypesDiffer(std::uint32_t target, std::uint32_t file) { return target != 0 && file != 0 && target != file; }

}  // namespace

// Both blocks go through one scratch vector, and only the first kInfoBlockSize bytes of each read
// are kept. A failed first read ends the run before the second block is asked for.
OperationState RunOperation::ReadInfoBlocks() {
    std::vector<std::uint8_t> data;
    if (!c_.commands.FlashRead(kFlashBiosBlockAddress, kInfoBlockWords, data)) return OperationState::Failed;
    std::copy_n(data.begin(), kInfoBlockSize, infoBlocks.flashBios.begin());
    if (!c_.commands.FlashRead(kApplicationBlockAddress, kInfoBlockWords, data)) return OperationState::Failed;
    std::copy_n(data.begin(), kInfoBlockSize, infoBlocks.application.begin());
    return OperationState::ReadChecksumInfo;
}

// One-request alternative to ReadInfoBlocks; decoding continues in ReadChecksumInfo the same way.
OperationState RunOperation::ReadInfoType2() {
    return c_.commands.InfoRequestType2(infoBlocks) ? OperationState::ReadChecksumInfo : OperationState::Failed;
}

// decodeFlashBiosBlock sets target.hardwareType, so it runs before the check. In production mode
// and for multi-file firmware the check is left to CheckTarget. Example: target 3, file 5 writes
// the mismatch line, still decodes the application block and sets CalcCsum, then fails; a 0 on
// either side passes.
OperationState RunOperation::ReadChecksumInfo() {
    ChecksumInfo info;
    if (!c_.commands.ChecksumRequest(info)) return OperationState::Failed;
    c_.target.checksum = info.checksum;
    // Outside Type-4 mode lastDataSector keeps the kNoLastDataSector that Init set.
    if (c_.link.Type4Mode) c_.target.lastDataSector = info.lastDataSector;
    if (!decodeFlashBiosBlock()) return OperationState::Failed;
    const bool wrongHardware = !c_.options.ProductionMode && !c_.files.MultiFileFirmware &&
                               hardwareTypesDiffer(c_.target.hardwareType, c_.files.firmware.hardwareType);
    if (wrongHardware) writeIncorrectHardware(c_.transcript, c_.target.hardwareType, c_.files.firmware.hardwareType);
    // The operator still sees what the unit holds, also when it is the wrong one.
    decodeApplicationBlock();
    // Set even on the mismatch path, so the operator sees the computed checksum before the run
    // fails.
    c_.fromTarget.CalcCsum = hex(c_.target.checksum, 4);
    return wrongHardware ? OperationState::Failed : OperationState::CheckTarget;
}

// The Flash BIOS block, in its Type-4 or legacy form. False when the run must stop.
bool RunOperation::decodeFlashBiosBlock() {
    const std::span<const std::uint8_t> block = infoBlocks.flashBios;
    TargetInfo& t = c_.target;
    IdentityColumn& shown = c_.fromTarget;
    Transcript& transcript = c_.transcript;
    const bool type4 = hasMarker(block, 0, kType4Marker);
    // With neither marker there is no hardware type to check, so the fields are cleared and the
    // run stops.
    if (!type4 && !hasMarker(block, 0, kInfoMarker)) {
        t.flashBiosVersion = t.flashBiosType = t.hardwareType = 0;
        shown.FBVer = shown.FBType = shown.HWType = shown.ProtVer = kNotStored;
        transcript.write(0, "Hardware type code not present in target!");
        transcript.write(0, "Operation cancelled!");
        return false;
    }

    // The version follows the marker: 3 bytes big-endian at 5-7 or 3-5, then the 2-byte
    // little-endian type at 8-9 or 6-7.
    const std::size_t versionAt = type4 ? 5 : 3;
    t.flashBiosVersion = payload::getBE(block, versionAt, 3);
    t.flashBiosType = payload::getLE(block, versionAt + 3, 2);
    shown.ProtVer = std::to_string(c_.link.ProtocolVersion);
    shown.FBVer = info::versionText(t.flashBiosVersion);
    shown.FBType = std::to_string(t.flashBiosType);
    // Type-4 blocks carry their own hardware type and flash geometry, so sectorsToWrite_ comes
    // from the block without a table lookup.
    if (type4) {
        t.hardwareType = payload::getLE(block, 10, 2);
        shown.HWType = std::to_string(t.hardwareType);
        t.flashType = block[13];
        t.flashSectorsPerBlock = block[14];
        t.maxFlashSectors = payload::getBE(block, 15, 2);
        transcript.write(1, "Target flash type:" + std::to_string(t.flashType));
        transcript.write(1, "Target flash sectors per block info:" + std::to_string(t.flashSectorsPerBlock));
        transcript.write(1, "Target flash max sectors:" + std::to_string(t.maxFlashSectors));
        sectorsToWrite_ = t.maxFlashSectors;
        return true;
    }

    // Legacy hardware type: at 14-15 when the info marker repeats at offset 8, else 1 on protocol
    // version 1 and 2 otherwise.
    if (hasMarker(block, 8, kInfoMarker)) {
        t.hardwareType = payload::getLE(block, 14, 2);
    } else {
        transcript.write(0, "Using default HW type");
        t.hardwareType = c_.link.ProtocolVersion == 1 ? 1 : 2;
    }
    shown.HWType = std::to_string(t.hardwareType);
    // Legacy types must be in the known table, which supplies the sector count; an unknown type
    // stops the run.
    const auto hardware = findHardwareType(t.hardwareType);
    if (!hardware) {
        reportUnsupportedTargetCode(transcript, c_.boxes, "hardware type code", t.hardwareType);
        transcript.write(0, "Contact your Hedvik representative for an updated version of the Kelm Tarrock software.");
        return false;
    }
    sectorsToWrite_ = hardware->maxFlashSectors;
    return true;
}

// Never fails: without the info marker the version and type are 0. StoredCsum shows kNotStored
// unless the checksum marker sits at offset 8.
void RunOperation::decodeApplicationBlock() {
    const std::span<const std::uint8_t> block = infoBlocks.application;
    TargetInfo& t = c_.target;
    const bool present = hasMarker(block, 0, kInfoMarker);
    t.applicationVersion = present ? payload::getBE(block, 3, 3) : 0;
    t.applicationType = present ? payload::getLE(block, 6, 2) : 0;
    c_.fromTarget.StoredCsum = hasMarker(block, 8, kChecksumMarker) ? hex(payload::getLE(block, 11, 2), 4) : kNotStored;
}

// In production mode the unit's product files are loaded here, now that its hardware type is
// known; LoadSessionFiles and handleFwBuffer return true on failure. The hardware check that
// ReadChecksumInfo skipped for these modes runs here against the loaded image.
OperationState RunOperation::CheckTarget() {
    const OperationState next = c_.link.Type4Mode ? OperationState::ReadFlashInfoType4 : OperationState::ReadFlashInfo;
    if (BiosUpdateStep != 0) return next;  // a reconnection in the middle of an update
    SessionFiles& files = c_.files;
    if (c_.options.ProductionMode && c_.production) {
        // A failed resolution has already written its own level-0 line.
        if (!c_.production->ResolveProductionUnit(c_.target.hardwareType)) return OperationState::Failed;
        SessionFilesContext load{c_.transcript, c_.options, c_.fromFile, c_.boxes, c_.CfgWrFileBox};
        if (LoadSessionFiles(load, files)) return OperationState::Failed;
    }
    if (files.MultiFileFirmware) {
        std::uint8_t found = 0;
        if (!selectSf2Blocks(kSelectFirmware, found)) return OperationState::Failed;
        // No firmware for this unit: nothing to update, and no image to compare with.
        if ((found & kSelectFirmware) == 0) return OperationState::SwitchToPass2;
        if (handleFwBuffer(ImageFileContext{c_.transcript, c_.options, c_.fromFile, c_.boxes}, files.firmware))
            return OperationState::Failed;
    }
    if ((c_.options.ProductionMode || files.MultiFileFirmware) &&
        hardwareTypesDiffer(c_.target.hardwareType, files.firmware.hardwareType)) {
        writeIncorrectHardware(c_.transcript, c_.target.hardwareType, files.firmware.hardwareType);
        return OperationState::Failed;
    }
    return next;
}

OperationState RunOperation::ReadFlashInfo() {
    // Unlike the Type-4 request, the legacy one is given the hardware type; both continue to
    // UpdateFirmware on success.
    return c_.commands.FlashInfo(c_.target.hardwareType, c_.target.bootFlag) ? OperationState::UpdateFirmware
                                                                             : OperationState::Failed;
}

OperationState RunOperation::ReadFlashInfoType4() {
    return c_.commands.FlashInfoType4(c_.target.bootFlag) ? OperationState::UpdateFirmware : OperationState::Failed;
}

}  // namespace tarrock
