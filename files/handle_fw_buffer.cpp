// handleFwBuffer: reading and checking the information of a freshly loaded image.
#include "base/display.h"
#include "base/format.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/firmware_image.h"
#include "files/image_messages.h"

namespace tarrock {

namespace {

// Prefix that writeLine and codeSizeTooLarge put before their transcript lines.
constexpr std::string_view kPrefix = "handleFwBuffer(): ";

// Builds prefix, label and the value in decimal into one transcript line at the given level.
void writeLine(Transcript& transcript, int level, std::string_view text, std::uint32_t value) {
    transcript.write(level, std::string(kPrefix) + std::string(text) + std::to_string(value));
}

// New-style information block; false (after its message) when it is refused.
bool takeNewStyleInfo(const ImageFileContext& c, FirmwareImage& image) {
    const info::NewStyleInfo block = info::readNewStyleInfo(image.code);
    // Only block version 1 is accepted, and it is checked before any field reaches the image.
    if (block.blockVersion != 1) {
        c.transcript.write(0, "Invalid infomation type 4 version: " + std::to_string(block.blockVersion) +
                                  " in file. Operation failed.");
        return false;
    }
    // The identity fields are copied before showNewStyleIdentity runs, so the image keeps them
    // even when that call refuses the protocol version.
    image.flashBiosVersion = block.biosVersion;
    image.flashBiosType = block.biosType;
    image.hardwareType = block.hardwareType;
    image.protocolVersion = block.protocolVersion;
    // Fills the fromFile labels and returns false for a protocol version above
    // kMaxProtocolVersion, after its own message.
    if (!image_messages::showNewStyleIdentity(c, block)) return false;
    image.flashType = block.flashType;
    image.flashSectorsPerBlock = block.sectorsPerBlock;
    image.maxFlashSectors = block.maxFlashSectors;
    writeLine(c.transcript, 1, "Flash type from file: ", block.flashType);
    writeLine(c.transcript, 1, "Flash sectors per block info from file: ", block.sectorsPerBlock);
    writeLine(c.transcript, 1, "Max number of flash sectors from file: ", block.maxFlashSectors);
    // maxCodeSize is derived from the flash fields assigned just above, so this check must come
    // after them.
    if (image.maxCodeSize() > kCodeBufferSize) {
        image_messages::codeSizeTooLarge(c.transcript, kPrefix, image.maxCodeSize());
        return false;
    }
    writeLine(c.transcript, 1, "Using maximum code buffer size: ", image.maxCodeSize());
    return true;
}

// Old-style information; the flash layout comes from the hardware table.
bool takeOldStyleInfo(const ImageFileContext& c, FirmwareImage& image) {
    // In the old style, FBVer and FBType are set here directly rather than through
    // showNewStyleIdentity.
    const info::OldStyleInfo old = info::readOldStyleInfo(image.code);
    image.flashBiosVersion = old.biosVersion;
    image.flashBiosType = old.biosType;
    c.fromFile.FBVer = info::versionText(old.biosVersion);
    c.fromFile.FBType = std::to_string(old.biosType);
    // Three cases: hardware information present in the image, expert level 2 falling back to type
    // 1 and protocol 1, or refusal with kNoInfo.
    if (info::hasOldStyleHardwareInfo(image.code)) {
        image.hardwareType = old.hardwareType;
        image.protocolVersion = old.protocolVersion;
    } else if (c.options.ExpertLevel == 2) {
        // Experts may load early images that predate the hardware information.
        image.hardwareType = 1;
        image.protocolVersion = 1;
    } else {
        c.transcript.write(0, image_messages::kNoInfo);
        return false;
    }
    c.fromFile.HWType = std::to_string(image.hardwareType);
    c.fromFile.ProtVer = std::to_string(image.protocolVersion);
    // The protocol is checked before the layout lookup, so an over-new protocol is reported even
    // when the hardware type is also unknown.
    if (image.protocolVersion > kMaxProtocolVersion) {
        image_messages::unsupportedProtocol(c.transcript, c.boxes, image.protocolVersion);
        return false;
    }
    // Yields nothing for a hardware type the table does not know, and that case refuses the image.
    const auto layout = info::oldStyleLayout(image.hardwareType);
    if (!layout) {
        image_messages::unsupportedHardware(c.transcript, &c.boxes, image.hardwareType);
        return false;
    }
    // Old-style images get flash type 1 and take only the sector counts from the table.
    image.flashType = 1;
    image.flashSectorsPerBlock = layout->sectorsPerBlock;
    image.maxFlashSectors = layout->maxFlashSectors;
    // Unlike the new style, the size here is logged in hex at level 3 and is not compared with
    // kCodeBufferSize.
    c.transcript.write(3, std::string(kPrefix) + "Using maximum code buffer size: " + hex(image.maxCodeSize(), 8));
    return true;
}

// Sets all four labels to kNotValid and zeroes the numeric fields, so no value from an earlier
// image survives.
void markNoInfo(const ImageFileContext& c, FirmwareImage& image) {
    for (std::string* label : {&c.fromFile.FBVer, &c.fromFile.FBType, &c.fromFile.HWType, &c.fromFile.ProtVer})
        *label = image_messages::kNotValid;
    image.flashBiosVersion = image.flashBiosType = image.hardwareType = 0;
    image.flashType = 0;
    image.flashSectorsPerBlock = image.maxFlashSectors = 0;
    c.transcript.write(0, image_messages::kNoInfo);
}

// Application info and checksum, for both styles; false when the checksum is wrong.
bool takeChecksum(const ImageFileContext& c, FirmwareImage& image) {
    const bool hasApplication = info::hasApplicationInfo(image.code);
    // Without application information, both application fields are zero.
    image.applicationVersion = hasApplication ? info::applicationVersion(image.code) : 0;
    image.applicationType = hasApplication ? info::applicationType(image.code) : 0;

    // The checksum covers maxCodeSize bytes, so this step needs the flash layout that one of the
    // take*Info functions has just set.
    const std::uint32_t size = image.maxCodeSize();
    if (info::hasStoredChecksum(image.code)) {
        const std::uint16_t stored = info::storedChecksum(image.code);
        c.fromFile.StoredCsum = hex(stored, 4);
        const std::uint16_t calculated = csum16(image.code, size);
        if (calculated != stored) {
            // On a mismatch, the calculated value is recorded next to the stored one so both can
            // be shown.
            c.fromFile.CalcCsum = hex(calculated, 4);
            c.transcript.write(0, image_messages::kChecksumMismatch);
            c.transcript.write(0, "Hex/S19/S28/SFD file contents jeopardized!");
            return false;
        }
    } else {
        c.fromFile.StoredCsum = image_messages::kNotStored;
        // The checksum added here is part of the code that the recomputation below sums.
        if (c.options.AddChecksum) {
            c.transcript.write(1, "Adding checksum to firmware.");
            info::addChecksum(image.code, size);
        }
    }
    // Recomputed after a possible addChecksum, so the logged and recorded value matches the buffer
    // as it now is.
    image.calculatedChecksum = csum16(image.code, size);
    c.transcript.write(2, "Calculated CSUM: " + std::to_string(image.calculatedChecksum) +
                              ", maxBufferSize: " + std::to_string(size));
    c.fromFile.CalcCsum = hex(image.calculatedChecksum, 4);
    return true;
}

}  // namespace

// Returns true when the image is refused (no information, a refused block or a checksum mismatch)
// and false once it is accepted and its last data sector is set.
bool handleFwBuffer(const ImageFileContext& context, FirmwareImage& image) {
    bool accepted;
    if (info::hasNewStyleInfo(image.code)) {
        accepted = takeNewStyleInfo(context, image);
    } else if (info::hasOldStyleBiosInfo(image.code)) {
        accepted = takeOldStyleInfo(context, image);
    } else {
        markNoInfo(context, image);
        accepted = false;
    }
    // Short-circuit: the checksum step runs only when the information was accepted.
    if (!accepted || !takeChecksum(context, image)) return true;

    // Unlike the reader's hex address, this offset is written in decimal.
    const std::int64_t last = info::lastNonFF(image.code, kCodeBufferSize);
    // A negative result from lastNonFF becomes offset 0.
    const std::uint32_t lastOffset = last < 0 ? 0 : static_cast<std::uint32_t>(last);
    context.transcript.write(2, "File last non FF code byte at adress: " + std::to_string(lastOffset));
    // The offset divided by 256: offset 4660 (0x1234) gives sector 18 (0x12).
    image.lastDataSector = lastOffset >> 8;
    context.transcript.write(2, "File last data sector: " + std::to_string(image.lastDataSector));
    return false;
}

}  // namespace tarrock
