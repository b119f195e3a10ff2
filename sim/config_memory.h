#pragma once
// One configuration memory of the simulated unit: the serial EEPROM (config area 1)
// or the Data Flash (area 2), with the chip type it reports. A chip with an erase
// size in the memory chip table behaves like flash: programming only clears bits
// (new = old AND data), an erase sets a whole sector to 0xFF, and it starts
// write-protected. A chip without one (types 1-5) overwrites bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/memory_chips.h"

namespace tarrock::sim {

// Status byte of the config replies, bit by bit (as the host reads it).
namespace config_status {
inline constexpr std::uint8_t ok = 0;
inline constexpr std::uint8_t missingAcknowledge = 0x02;  // no I2C device at that address
inline constexpr std::uint8_t parameterError = 0x80;      // bad request, range, protection or erase size
inline constexpr std::uint8_t verifyFailed = 0x40;
}  // namespace config_status

struct MemoryDifference {
    std::uint32_t address;
    std::uint8_t read;
    std::uint8_t written;
};

class ConfigMemory {
public:
    // `initial` from address 0 (cut at `size`); the rest is 0xFF.
    ConfigMemory(std::uint32_t size, std::uint8_t chipType, std::span<const std::uint8_t> initial);

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    std::uint8_t chipType() const { return chipType_; }
    bool isFlash() const { return chip_.has_value() && chip_->effectiveEraseSize() != 0; }
    bool contains(std::uint64_t address, std::uint64_t count) const { return address + count <= bytes_.size(); }

    bool writeProtected() const { return writeProtected_; }
    void setWriteProtected(bool on) { writeProtected_ = on; }

    // The caller has checked the range with contains().
    std::vector<std::uint8_t> read(std::uint32_t address, std::uint32_t count) const;
    // Writes and, with `verify`, reports the first byte that did not take.
    std::uint8_t write(std::uint32_t address, std::span<const std::uint8_t> data, bool verify,
                       std::optional<MemoryDifference>& difference);
    // Erases the sector at `address`: the chip's sector erase size with
    // `sectorSize`, else its second erase size. The address must start a sector.
    std::uint8_t erase(std::uint32_t address, bool sectorSize);
    // The address of the last byte that is not 0xFF in [start, end), or `start`
    // when there is none.
    std::uint32_t lastNonFF(std::uint32_t start, std::uint32_t end) const;

private:
    std::vector<std::uint8_t> bytes_;
    std::uint8_t chipType_;
    std::optional<MemoryChip> chip_;
    bool writeProtected_;
};

}  // namespace tarrock::sim
