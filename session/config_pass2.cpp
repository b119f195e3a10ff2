// Configuration memory through the unit's application, in pass 2 (states 17 and
// 18): the EEPROM (area 1) or the Data Flash (area 2) as the unit reports them,
// addressed by area, in pieces of 128 bytes, with FF elimination.

#include <algorithm>
#include <optional>
#include <string>

#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/firmware_image.h"
#include "files/session_files.h"
#include "link/link.h"
#include "link/memory_chips.h"
#include "link/payload.h"
#include "session/percent.h"
#include "session/run_operation.h"
#include "session/target_info.h"
#include "session/vx_model.h"

namespace tarrock {

namespace {

// Reads the unit's configuration memory into the read image and writes the write image back to it,
// in 128-byte pieces, in the states after the switch to the unit's application. configGeometry
// asks the unit for the chosen area's size and chip and caps the size. ReadConfig and WriteConfig
// then walk the area from address 0, one piece per command, and update their progress value after
// each piece. With FF elimination on, pieces above a last-non-FF limit are left out: for the
// EEPROM one limit covers the whole area, and for the Data Flash a new limit is taken at the start
// of each erase block. ReadConfig leads to WriteConfig, which for a multi file may hand the whole
// state to updateVxUnit.
constexpr std::uint32_t kPiece = 128;
constexpr std::uint8_t kEepromArea = 1;
constexpr std::uint8_t kDataFlashArea = 2;
constexpr std::uint8_t kConfigPartOfEeprom = 0;
constexpr std::uint8_t kEntireDataFlash = 2;
// So the EEPROM's size is asked for with index 10, and the Data Flash's with 11.
constexpr std::uint8_t kSizeInfoIndexBase = 9;  // info request index: area + 9
// The configuration part of the EEPROM of two hardware types.
constexpr std::uint32_t kConfigPart257 = 1024;
constexpr std::uint32_t kConfigPart258 = 2048;
constexpr const char* kNoEraseSize = "Error: No sector erase size found for associated config memory device";

// Where and how much configuration memory a pass-2 transfer moves.
struct ConfigGeometry {
    // The area number sent with every size, FF-limit, read and write request, either 1 or 2.
    std::uint8_t area = kEepromArea;
    // The byte count to move, after both caps in configGeometry.
    std::uint32_t size = 0;
    // The chip found from the reply's first byte; its erase size drives the Data Flash loops.
    MemoryChip chip{};
};

// Asks the unit for the size and chip of the chosen area and applies the limits.
// Nothing (after its level-0 line) when the request fails or the chip is unknown.
std::optional<ConfigGeometry> configGeometry(TargetCommands& commands, Transcript& transcript,
                                             const SessionOptions& options, std::uint32_t hardwareType,
                                             bool reading) {
    ConfigGeometry g;
    // Only ConfigTarget 2 selects the Data Flash; 0 and any other value select the EEPROM, but
    // only 0 gets the per-hardware cap below.
    g.area = options.ConfigTarget == kEntireDataFlash ? kDataFlashArea : kEepromArea;
    std::array<std::uint8_t, 5> info{};
    if (!commands.InfoRequest(static_cast<std::uint8_t>(g.area + kSizeInfoIndexBase), info)) return std::nullopt;
    // The reply is read here as byte 0 for the chip type code and bytes 1 to 4 for the size,
    // big-endian.
    g.size = payload::getBE(info, 1, 4);
    transcript.write(2, "Config size reported by target: " + std::to_string(g.size));
    // The buffer cap comes first and the hardware cap can only lower it further: a reported 4096
    // on hardware type 258, with the config part chosen, ends at 2048 unless the buffer cap is
    // smaller.
    if (g.size > kConfigImageSize) {
        transcript.write(0, "Warning: Target config size exceeds maximum buffer handling capacity.");
        transcript.write(0, std::string(reading ? "Limiting read size to: " : "Limiting write size to: ") +
                                std::to_string(kConfigImageSize) + " bytes.");
        g.size = kConfigImageSize;
    }
    if (options.ConfigTarget == kConfigPartOfEeprom && (hardwareType == 257 || hardwareType == 258)) {
        const std::uint32_t limit = hardwareType == 257 ? kConfigPart257 : kConfigPart258;
        transcript.write(2, "Limiting number of config bytes to: " + std::to_string(limit));
        g.size = std::min(g.size, limit);
    }
    // This check comes after the size caps, so their lines are logged even when the chip turns out
    // unknown and the transfer fails.
    const auto chip = findMemoryChip(info[0]);
    if (!chip) {
        transcript.write(0, "Error: Target contains unsupported memory type: " + std::to_string(info[0]));
        return std::nullopt;
    }
    g.chip = *chip;
    transcript.write(2, "Target config memory chip type: " + std::to_string(chip->type));
    transcript.write(2, "Target config memory sector erase size: " + std::to_string(chip->effectiveEraseSize()));
    return g;
}

// The offset of the last byte that is not 0xFF in image[from, from + count), or
// `from` when there is none.
std::uint32_t lastNonFFFrom(const std::vector<std::uint8_t>& image, std::uint32_t from, std::uint32_t count) {
    // The sum is taken in 64 bits so from + count cannot wrap, and a block reaching past the
    // image's end is cut off there.
    const std::uint32_t end = static_cast<std::uint32_t>(std::min<std::uint64_t>(image.size(), std::uint64_t{from} + count));
    for (std::uint32_t i = end; i > from; --i)
        if (image[i - 1] != 0xFF) return i - 1;
    // For an all-0xFF block, returning `from` keeps the block's first piece in the transfer, since
    // the loops leave out a piece only when its address is above the limit.
    return from;
}

}  // namespace

OperationState RunOperation::ReadConfig() {
    if (!c_.options.ReadConfigBox) return OperationState::WriteConfig;
    Transcript& transcript = c_.transcript;
    transcript.write(0, "Reading configuration memory");
    const auto g = configGeometry(c_.commands, transcript, c_.options, c_.target.hardwareType, true);
    if (!g) return OperationState::Failed;
    const bool eliminate = c_.options.ConfigReadFFElimination;
    const std::uint32_t eraseSize = g->chip.effectiveEraseSize();
    std::uint32_t limit = 0;
    // For the EEPROM the unit computes one limit over the whole area before the loop starts.
    if (eliminate && g->area == kEepromArea) {
        transcript.write(2, "Calculating FF elimination for EEPROM area.");
        if (!c_.commands.calcFFLimitTarget(g->area, 0, g->size, limit)) return OperationState::Failed;
        transcript.write(2, "Last non-FF byte in EEPROM found at adress: " + std::to_string(limit));
    }
    std::uint8_t* image = c_.files.config.readImage.data();
    c_.progress.ReadConfigProgress = percentDone(0, g->size);
    // Each pass moves one piece, and the loop also ends as soon as running() turns false.
    for (std::uint32_t address = 0; address < g->size && running();) {
        if (g->area == kDataFlashArea) {
            // This is checked before the modulo below, which would otherwise divide by zero.
            if (eraseSize == 0) {
                transcript.write(0, kNoEraseSize);
                return OperationState::Failed;
            }
            // A fresh limit is asked of the unit as each erase block's first piece comes up; the
            // pieces in between reuse it.
            if (eliminate && address % eraseSize == 0) {
                transcript.write(2, "Calculating FF elimination for block at adress: " + std::to_string(address));
                if (!c_.commands.calcFFLimitTarget(g->area, address, eraseSize, limit)) return OperationState::Failed;
                transcript.write(2, "Last non-FF byte in block found at adress: " + std::to_string(limit));
            }
        }
        // The last piece may be short: with a size of 1000 the pieces start at 0, 128, up to 896,
        // and the last holds 104 bytes. With an EEPROM limit of 300, the piece at 256 is still
        // read because it holds byte 300, and the pieces from 384 on are left out.
        const std::uint32_t piece = std::min(kPiece, g->size - address);
        // Left-out pieces keep the 0xFF that Init put into the image.
        if ((!eliminate || address <= limit) && !c_.commands.ConfigReadArea(g->area, address, {image + address, piece}))
            return OperationState::Failed;
        address += piece;
        c_.progress.ReadConfigProgress = percentDone(address, g->size);
    }
    return storeConfigRead(g->size) ? OperationState::WriteConfig : OperationState::Failed;
}

OperationState RunOperation::WriteConfig() {
    if (!c_.options.WriteConfigBox) return OperationState::Finish;
    // With a multi file, a tree file turns the whole state into a VX update. A file with no
    // configuration block for this unit finishes without touching its memory.
    if (c_.files.MultiFileConfig) {
        std::uint8_t found = 0;
        if (!selectSf2Blocks(kSelectAnyTreeFile, found)) return OperationState::Failed;
        if (found & kSelectTreeFile) return updateVxUnit();
        if (!selectSf2Blocks(kSelectConfig, found)) return OperationState::Failed;
        if (found == 0) return OperationState::Finish;  // no configuration for this unit
    }
    Transcript& transcript = c_.transcript;
    transcript.write(0, "Writing configuration memory");
    const auto g = configGeometry(c_.commands, transcript, c_.options, c_.target.hardwareType, false);
    if (!g) return OperationState::Failed;
    const bool eliminate = c_.options.ConfigWriteFFElimination;
    const std::vector<std::uint8_t>& image = c_.files.config.writeImage;
    const std::uint32_t eraseSize = g->chip.effectiveEraseSize();
    std::uint32_t limit = 0;
    if (eliminate && g->area == kEepromArea) {
        transcript.write(2, "Calculating FF elimination for EEPROM area.");
        std::uint32_t targetLimit = 0;
        if (!c_.commands.calcFFLimitTarget(g->area, 0, g->size, targetLimit)) return OperationState::Failed;
        transcript.write(2, "Last non-FF byte in EEPROM found at adress: " + std::to_string(targetLimit));
        const std::int64_t fileLast = info::lastNonFF(image, image.size());
        // An all-0xFF file yields a negative offset, which is taken as 0, so only the first piece
        // is written unless the unit's limit is higher.
        const std::uint32_t fileLimit = fileLast < 0 ? 0 : static_cast<std::uint32_t>(fileLast);
        transcript.write(2, "File last non FF code byte at adress: " + std::to_string(fileLimit));
        // The larger limit covers both sides: a unit limit of 700 and a file limit of 300 give
        // 700. Pieces up to the one at 640 are then written, so the unit's bytes 301 to 700 get
        // the file's 0xFF.
        limit = std::max(targetLimit, fileLimit);
        // size - limit - 1, except that a file reaching beyond the memory eliminates 0
        // bytes rather than a negative count.
        const std::uint32_t toWrite = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{limit} + 1, g->size));
        // The logged total is limit + 1 without the clamp; with a size of 1024 and a limit of 700
        // it reports 701 bytes to write and 323 eliminated.
        transcript.write(1, "FF elimination enabled - total bytes to write: " + std::to_string(std::uint64_t{limit} + 1) +
                                ", eliminated " + std::to_string(g->size - toWrite) + " bytes.");
    }

    // The mode is read once and passed unchanged with every piece.
    const std::uint8_t mode = c_.commands.configWriteMode();
    c_.progress.WriteConfigProgress = percentDone(0, g->size);
    for (std::uint32_t address = 0; address < g->size && running();) {
        std::uint8_t control = 0;
        if (g->area == kDataFlashArea) {
            // The piece's lines come as its flags are decided: protection off, on,
            // the erase, then the erase block's FF limit.
            if (address == 0) control |= configControl::Unprotect;
            // The last piece carries Protect: with a size of 1000 that is the piece at 896, since
            // 896 + 128 >= 1000. An area of one piece gets Unprotect and Protect together.
            if (std::uint64_t{address} + kPiece >= g->size) control |= configControl::Protect;
            c_.commands.configControlLines(address, control);
            // This is checked before the modulo below, which would otherwise divide by zero; the
            // first piece's lines are already logged by then.
            if (eraseSize == 0) {
                transcript.write(0, kNoEraseSize);
                return OperationState::Failed;
            }
            // Every erase block is erased, whether or not elimination is on, so the unit's old
            // contents do not matter. The limit below therefore comes from the file alone, unlike
            // the EEPROM's.
            if (address % eraseSize == 0) {
                // FirstErase is added only for a chip that does not use its second erase size.
                const std::uint8_t erase = g->chip.usesSecondEraseSize()
                                               ? configControl::Erase
                                               : configControl::Erase | configControl::FirstErase;
                c_.commands.configControlLines(address, erase);
                control |= erase;
                if (eliminate) {
                    limit = lastNonFFFrom(image, address, eraseSize);
                    transcript.write(2, "Last non-FF byte in block found at adress: " + std::to_string(limit));
                }
            }
        }
        const std::uint32_t piece = std::min(kPiece, g->size - address);
        // The limit spans the whole area for the EEPROM, but only the current erase block for the
        // Data Flash.
        const bool leftOut = eliminate && address > limit;
        bool ok = true;
        // A left-out Data Flash piece that still carries flags is sent without data so the unit
        // gets them. A block's first piece is never left out, so this only carries the final
        // piece's Protect.
        if (!leftOut)
            ok = c_.commands.ConfigWriteArea(g->area, address, {image.data() + address, piece}, mode, control,
                                             ControlLines::written);
        else if (g->area == kDataFlashArea && control != 0)  // erase or protection only
            ok = c_.commands.ConfigWriteArea(g->area, address, {}, mode, control, ControlLines::written);
        if (!ok) return OperationState::Failed;
        address += piece;
        c_.progress.WriteConfigProgress = percentDone(address, g->size);
    }
    // A stop during the loop ends here without the success line.
    if (!running()) return OperationState::Stop;
    transcript.write(0, "Config write completed successfully!");
    return OperationState::Finish;
}

// A multi file for a VX unit: the VX update takes over the whole state.
OperationState RunOperation::updateVxUnit() {
    const SessionOptions& o = c_.options;
    // Without a VX handler the multi file's tree cannot be applied, so the run fails.
    if (!c_.vx) {
        c_.transcript.write(0, "Error: VX unit updates are not available in this version.");
        return OperationState::Failed;
    }
    // Only the update-mode bits of VXUpdateMode are kept; each ticked option then adds its own
    // bit, and FF elimination reuses the config write option.
    std::uint8_t flags = o.VXUpdateMode & vx::option::UpdateMode;
    if (o.KeepExistingBlocks) flags |= vx::option::KeepBlocks;
    if (o.KeepExistingUserData) flags |= vx::option::KeepUserData;
    if (o.VXByteVerify) flags |= vx::option::ByteVerify;
    if (o.ProductionMode) flags |= vx::option::SerialNumber;
    if (o.WriteLocalSettings) flags |= vx::option::LocalSettings;
    if (o.ConfigWriteFFElimination) flags |= vx::option::FFElimination;
    // The unit's Flash BIOS version is passed on as its low 24 bits only.
    const TargetInfo& t = c_.target;
    // A command cut short by Stop fails the update; the run then stops quietly.
    if (!c_.vx->UpdateVxUnit(flags, c_.files.sf2, t.hardwareType, t.flashBiosType, t.flashBiosVersion & 0xFFFFFF))
        return running() ? OperationState::Failed : OperationState::Stop;
    if (o.repeatBox) c_.link.PumpDelay(100);
    return OperationState::Finish;
}

}  // namespace tarrock
