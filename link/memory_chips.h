#pragma once
// The memory chips a unit can report for its configuration areas (EEPROM or Data
// Flash): 15-byte rows of which the host and the simulated unit use the chip type
// code and the two erase sizes. Shared by both ends, so the simulated unit erases
// exactly the sectors the host expects.

#include <array>
#include <cstdint>
#include <optional>

namespace tarrock {

struct MemoryChip {
    std::uint8_t type;                // chip type code (row byte 0)
    std::uint16_t bytes1to2;          // carried, not used
    std::uint32_t sectorEraseSize;    // bytes 3-6, big-endian in the row; 0: none
    std::uint32_t secondEraseSize;    // bytes 7-10; used when the sector erase size is 0
    std::uint32_t bytes11to14;        // carried, not used

    // The erase size in force: the sector erase size, else the second one; 0: the
    // chip is not erased in sectors.
    constexpr std::uint32_t effectiveEraseSize() const {
        return sectorEraseSize != 0 ? sectorEraseSize : secondEraseSize;
    }
    constexpr bool usesSecondEraseSize() const { return sectorEraseSize == 0 && secondEraseSize != 0; }
};

inline constexpr std::array<MemoryChip, 9> kMemoryChips = {{
    {1, 0x0010, 0, 0, 0},
    {2, 0x0100, 0, 0, 0},
    {3, 0x0010, 0, 0, 0},
    {4, 0x0020, 0, 0, 0},
    {5, 0x0040, 0, 0, 0},
    {63, 0x0100, 0, 4096, 0},
    {64, 0x0080, 32768, 0, 0},
    {65, 0x0100, 65536, 4096, 256},
    {66, 0x0100, 32768, 4096, 0},
}};

constexpr std::optional<MemoryChip> findMemoryChip(std::uint32_t type) {
    for (const MemoryChip& chip : kMemoryChips)
        if (chip.type == type) return chip;
    return std::nullopt;
}

}  // namespace tarrock
