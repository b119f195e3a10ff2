// Configuration memory through the flash loader, in pass 1 (states 15 and 16): the
// serial EEPROM of protocol 1 and 2 units, addressed by device, in pieces of 32 bytes.

#include <algorithm>
#include <optional>
#include <string>

#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/session_files.h"
#include "link/link.h"
#include "session/percent.h"
#include "session/run_operation.h"
#include "session/target_info.h"

namespace tarrock {

namespace {

// Each device command moves at most 32 bytes, so a 256-byte EEPROM takes 8 commands and a
// 1024-byte one 32.
constexpr std::uint32_t kLegacyPiece = 32;
// The ConfigTarget value that selects Data Flash; loaders with protocol versions below 3 cannot
// reach it.
constexpr std::uint8_t kDataFlashTarget = 2;
// Bytes 241-255 hold manufacturing data, written only when allowed.
constexpr std::uint32_t kManufacturingFirst = 241;
// An exclusive end: a write that would enter bytes 241-255 jumps straight to address 256.
constexpr std::uint32_t kManufacturingEnd = 256;

// The size is in bytes; blockSelect is true only for the 1024-byte part, whose addresses need more
// than 8 bits.
struct LegacyEeprom {
    std::uint32_t size;
    bool blockSelect;  // address bits 8-9 go into the device address
};

// The EEPROM of a hardware type; nothing (after the level-0 line) for another type,
// or when Data Flash was chosen on a loader that cannot reach it (`dataFlashError`
// names the direction).
std::optional<LegacyEeprom> legacyEeprom(Transcript& transcript, const SessionOptions& options,
                                         std::uint8_t protocolVersion, std::uint32_t hardwareType,
                                         const char* dataFlashError) {
    // This is checked before the hardware type, so a Data Flash choice on protocol 1 or 2 fails
    // even for a known type.
    if (protocolVersion < 3 && options.ConfigTarget == kDataFlashTarget) {
        transcript.write(0, dataFlashError);
        return std::nullopt;
    }
    if (hardwareType == 1) return LegacyEeprom{256, false};
    if (hardwareType == 2) return LegacyEeprom{1024, true};
    transcript.write(0, "Error: No default config read values exists for target HW type: " + std::to_string(hardwareType));
    return std::nullopt;
}

}  // namespace

OperationState RunOperation::ReadConfigLegacy() {
    if (!c_.options.ReadConfigBox) return OperationState::WriteConfigLegacy;
    c_.transcript.write(0, "Reading configuration memory");
    const auto eeprom = legacyEeprom(c_.transcript, c_.options, c_.link.ProtocolVersion, c_.target.hardwareType,
                                     "Error: Can not read Data Flash in targets with protocol versions less than 3.");
    if (!eeprom) return OperationState::Failed;
    std::uint8_t* image = c_.files.config.readImage.data();
    // A Stop ends the loop early; storeConfigRead then stores nothing and still reports success.
    for (std::uint32_t address = 0; address < eeprom->size && running();) {
        const std::uint32_t piece = std::min(kLegacyPiece, eeprom->size - address);
        if (!c_.commands.ConfigReadDevice(static_cast<std::uint16_t>(address), {image + address, piece},
                                          eeprom->blockSelect))
            return OperationState::Failed;
        address += piece;
        // Progress is updated after each piece, e.g. 128 of 256 bytes gives percentDone(128, 256).
        c_.progress.ReadConfigProgress = percentDone(address, eeprom->size);
    }
    // This is reached after a Stop too, because storeConfigRead returns true when not running.
    return storeConfigRead(eeprom->size) ? OperationState::WriteConfigLegacy : OperationState::Failed;
}

OperationState RunOperation::WriteConfigLegacy() {
    if (!c_.options.WriteConfigBox) return OperationState::Finish;
    // With a multi file, only a unit that has a configuration block is written; finding none
    // finishes the run without an error.
    if (c_.files.MultiFileConfig) {
        std::uint8_t found = 0;
        if (!selectSf2Blocks(kSelectConfig, found)) return OperationState::Failed;
        if (found == 0) return OperationState::Finish;  // no configuration for this unit
    }
    c_.transcript.write(0, "Writing configuration memory");
    const auto eeprom = legacyEeprom(c_.transcript, c_.options, c_.link.ProtocolVersion, c_.target.hardwareType,
                                     "Error: Can not write Data Flash in targets with protocol versions less than 3.");
    if (!eeprom) return OperationState::Failed;
    const std::uint8_t* image = c_.files.config.writeImage.data();
    std::uint32_t address = 0;
    while (address < eeprom->size && running()) {
        std::uint32_t piece = kLegacyPiece;
        // Without permission, the manufacturing bytes are skipped. For example, address 224 writes
        // 17 bytes (to 240), then address 241 jumps to 256.
        if (!c_.options.AllowManufacturingWrites) {
            if (address >= kManufacturingFirst && address < kManufacturingEnd)
                address = kManufacturingEnd;
            else if (address < kManufacturingFirst)
                piece = std::min(piece, kManufacturingFirst - address);
        }
        // When the jump lands at or past the end (256 on a type 1 unit), the piece becomes 0 and
        // the loop ends after this call.
        piece = address < eeprom->size ? std::min(piece, eeprom->size - address) : 0;
        if (!c_.commands.ConfigWriteDevice(static_cast<std::uint16_t>(address), {image + address, piece},
                                           eeprom->blockSelect))
            return OperationState::Failed;
        // Progress counts the piece just written, before the address advances.
        c_.progress.WriteConfigProgress = percentDone(address + piece, eeprom->size);
        address += piece;
    }
    // A Stop is reported as its own state, not as completion.
    if (!running()) return OperationState::Stop;
    c_.transcript.write(0, "Config write completed successfully!");
    return OperationState::Finish;
}

}  // namespace tarrock
