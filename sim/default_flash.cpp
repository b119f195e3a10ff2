/*
 * Builds a full-size code flash image of 0xFF and writes identity fields into it: for protocol 4
 * and up the Type 4 information block, otherwise the legacy loader and hardware blocks, and in
 * both cases the application block. The code size used for the stored checksum comes from the
 * hardware type's row in the layout table, or kFallbackLayout when there is none. The checksum is
 * added only after every field is in place.
 */
#include "sim/default_flash.h"

#include <array>

#include "files/firmware_image.h"
#include "sim/flash_memory.h"

namespace tarrock::sim {

namespace {

constexpr std::array<std::uint8_t, 4> kType4Marker = {0x63, 0x10, 0x27, 0x77};
constexpr std::array<std::uint8_t, 3> kInfoMarker = {0x67, 0x11, 0x13};
constexpr std::uint8_t kInfoBlockVersion = 1;
constexpr std::uint8_t kFlashType = 1;
// Used for hardware types outside the table.
constexpr info::OldStyleLayout kFallbackLayout = {0, 4, 512};

// Copies the marker array to `at` without a bounds check, so `at + N` must lie inside `code`.
template <std::size_t N>
void put(std::vector<std::uint8_t>& code, std::uint32_t at, const std::array<std::uint8_t, N>& bytes) {
    std::copy(bytes.begin(), bytes.end(), code.begin() + at);
}

// Most significant byte first; bits above 24 are dropped, e.g. 0x012345 becomes 01 23 45.
void putBe24(std::vector<std::uint8_t>& code, std::uint32_t at, std::uint32_t value) {
    code[at] = static_cast<std::uint8_t>(value >> 16);
    code[at + 1] = static_cast<std::uint8_t>(value >> 8);
    code[at + 2] = static_cast<std::uint8_t>(value);
}

// Low byte first, e.g. 0x1234 becomes 34 12.
void putLe16(std::vector<std::uint8_t>& code, std::uint32_t at, std::uint16_t value) {
    code[at] = static_cast<std::uint8_t>(value);
    code[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::vector<std::uint8_t> makeDefaultFlash(const UnitOptions& options) {
    std::vector<std::uint8_t> code(FlashMemory::kSize, 0xFF);
    const info::OldStyleLayout layout = info::oldStyleLayout(options.hardwareType).value_or(kFallbackLayout);

    // Units of protocol 4 and up get only the Type 4 block; older ones get only the legacy blocks.
    if (options.protocolVersion >= 4) {
        put(code, info::kNewStyleMarker, kType4Marker);
        code[info::kNewStyleVersion] = kInfoBlockVersion;
        putBe24(code, 0xDD, options.biosVersion);
        putLe16(code, 0xE0, options.biosType);
        putLe16(code, 0xE2, options.hardwareType);
        code[0xE4] = options.protocolVersion;
        code[0xE5] = kFlashType;
        code[0xE6] = layout.sectorsPerBlock;
        // Unlike the 16-bit fields around it, this count is stored high byte first, e.g. 512
        // becomes 02 00.
        code[0xE7] = static_cast<std::uint8_t>(layout.maxFlashSectors >> 8);  // big-endian here
        code[0xE8] = static_cast<std::uint8_t>(layout.maxFlashSectors);
    } else {
        // The same marker opens both legacy blocks, the loader block and the hardware block.
        put(code, info::kOldBiosMarker, kInfoMarker);
        putBe24(code, 0x193, options.biosVersion);
        putLe16(code, 0x196, options.biosType);
        put(code, info::kOldHardwareMarker, kInfoMarker);
        putLe16(code, info::kOldHardwareType, options.hardwareType);
        code[0x1A0] = options.protocolVersion;
    }

    put(code, info::kApplicationMarker, kInfoMarker);
    putBe24(code, 0x1003, options.applicationVersion);
    putLe16(code, 0x1006, options.applicationType);
    // The checksum covers maxFlashSectors * 256 bytes, e.g. 131072 bytes for 512 sectors.
    info::addChecksum(code, layout.maxFlashSectors * 256u);
    return code;
}

}  // namespace tarrock::sim
