#pragma once
// The simulated unit's code flash (512 KB): its content, what the running loader
// reports about it, and the operations of the loader's flash commands. Programming
// behaves like NOR flash: it can only clear bits (new = old AND data), so a write
// over data that was not erased leaves a mix that a verify then reports. The
// loader itself lives in sectors 0-15 and refuses to erase or program them; a boot
// swap copies what was written to 4096-8191 over it.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "sim/flash_content.h"

namespace tarrock::sim {

// Status byte 0 of the loader's flash replies.
namespace flash_status {
inline constexpr std::uint8_t ok = 0;
inline constexpr std::uint8_t badRequest = 21;      // payload too short, or the word count does not fit the data
inline constexpr std::uint8_t outOfRange = 22;      // beyond the flash, or inside the loader's sectors 0-15
inline constexpr std::uint8_t writeProtected = 23;  // Type 4 write protection is on
inline constexpr std::uint8_t verifyFailed = 26;    // byte or block verify; the first difference follows
}  // namespace flash_status

struct FlashDifference {
    std::uint32_t address;
    std::uint8_t read;
    std::uint8_t written;
};

class FlashMemory {
public:
    static constexpr std::uint32_t kSize = 0x80000;
    static constexpr std::uint32_t kLoaderSize = 4096;  // sectors 0-15
    static constexpr std::uint32_t kInfoBlockSize = 40;

    // `initial` from address 0 (cut at kSize, the rest 0xFF; shared, not copied, while
    // nothing changes it); `fallbackHardwareType` when the content names none. Type 4
    // loaders start write-protected.
    FlashMemory(FlashContent initial, std::uint16_t fallbackHardwareType, bool bootFlag, bool writeProtected);

    std::span<const std::uint8_t> bytes() const { return content_.bytes(); }

    // What the running loader reports, read from the content.
    std::uint16_t hardwareType() const;
    std::uint8_t sectorsPerBlock() const;
    std::uint32_t maxCodeSize() const;     // bytes the checksum covers
    std::uint16_t checksum() const;        // csum16 over maxCodeSize()
    std::uint16_t lastDataSector() const;  // (last byte that is not 0xFF) / 256
    std::span<const std::uint8_t> biosInfoBlock() const;         // the Type 4 block at 0xD8, else 0x190
    std::span<const std::uint8_t> applicationInfoBlock() const;  // at 0x1000
    // `count` bytes from `address`; bytes beyond the flash read 0xFF.
    std::vector<std::uint8_t> read(std::uint32_t address, std::uint32_t count) const;

    bool bootFlag() const { return bootFlag_; }
    bool writeProtected() const { return writeProtected_; }
    void setWriteProtected(bool on) { writeProtected_ = on; }

    // Erase block `block` (sectorsPerBlock() sectors) to 0xFF. Returns a status.
    std::uint8_t erase(std::uint32_t block);
    // Programs `data` at `address` (AND with the old content). Returns a status.
    std::uint8_t program(std::uint32_t address, std::span<const std::uint8_t> data);
    // Byte verify: the first byte from `address` that differs from `expected`.
    std::optional<FlashDifference> verify(std::uint32_t address, std::span<const std::uint8_t> expected) const;
    // Block verify: the first byte of the block that differs from what was erased
    // and programmed into it.
    std::optional<FlashDifference> verifyBlock(std::uint32_t block) const;
    // Copies 4096-8191 over the loader at 0-4095 and toggles the boot flag: set while
    // the loader runs from a copy written as shadow, clear again after the main copy.
    void bootSwap();

private:
    struct Layout {
        std::uint8_t sectorsPerBlock;
        std::uint32_t maxCodeSize;
    };
    Layout layout() const;
    // A status for changing [address, address + count).
    std::uint8_t checkWritable(std::uint64_t address, std::uint64_t count) const;
    // Drops what notTaken_ holds for [start, end): erased or copied over.
    void forgetNotTaken(std::uint64_t start, std::uint64_t end);

    FlashContent content_;  // kSize bytes
    // Where a program meant to leave a byte that the flash did not take (NOR keeps
    // its 0 bits): the address and the byte meant. Everywhere else the flash holds
    // what erase and program meant to leave.
    std::map<std::uint32_t, std::uint8_t> notTaken_;
    std::uint16_t fallbackHardwareType_;
    bool bootFlag_;
    bool writeProtected_;
};

}  // namespace tarrock::sim
