#pragma once
// The kinds of target this program knows: the hardware table (erase-block size and
// flash size per hardware type) and the flash types the loader can write, with the
// message that asks the operator for a newer program when a target reports a code
// outside them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarrock {

class MessageBoxes;
class Transcript;

struct HardwareType {
    std::uint16_t code;
    std::uint8_t sectorsPerBlock;   // 256-byte sectors per erase block
    std::uint16_t maxFlashSectors;  // flash size in sectors
};

// The row of the hardware table for `code`, if it is one of the 15 known types.
std::optional<HardwareType> findHardwareType(std::uint32_t code);

// Flash types 1 and 2 are the ones the loader's write command handles.
constexpr bool isSupportedFlashType(std::uint32_t flashType) { return flashType == 1 || flashType == 2; }

// Writes "Target contains unsupported <what>:" + code at level 0 and shows the
// "Operation failed!" box that asks for a newer program. `what` is "hardware type
// code" or "flash type code".
void reportUnsupportedTargetCode(Transcript& transcript, MessageBoxes& boxes, std::string_view what,
                                 std::uint32_t code);

}  // namespace tarrock
