/*
 * Holds one configuration memory as a byte array that starts as 0xFF, with the initial contents
 * copied over it. When isFlash() holds, the memory starts write-protected and writes can only
 * clear bits, and erase sets an aligned block back to 0xFF.
 */
#include "sim/config_memory.h"

#include <algorithm>

namespace tarrock::sim {

ConfigMemory::ConfigMemory(std::uint32_t size, std::uint8_t chipType, std::span<const std::uint8_t> initial)
    : bytes_(size, 0xFF), chipType_(chipType), chip_(findMemoryChip(chipType)), writeProtected_(isFlash()) {
    // Initial data longer than the memory is cut off; shorter data leaves the rest at 0xFF.
    std::copy_n(initial.begin(), std::min<std::size_t>(initial.size(), size), bytes_.begin());
}

std::vector<std::uint8_t> ConfigMemory::read(std::uint32_t address, std::uint32_t count) const {
    // There is no range check here; the callers test contains first.
    return std::vector<std::uint8_t>(bytes_.begin() + address, bytes_.begin() + address + count);
}

std::uint8_t ConfigMemory::write(std::uint32_t address, std::span<const std::uint8_t> data, bool verify,
                                 std::optional<MemoryDifference>& difference) {
    // A range or protection failure writes nothing at all.
    if (!contains(address, data.size()) || writeProtected_) return config_status::parameterError;
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::uint8_t& cell = bytes_[address + i];
        // Flash ANDs the new byte in: a cell of 0x0F written with 0xF0 becomes 0x00, which a
        // verify then reports as read 0x00, written 0xF0.
        cell = isFlash() ? cell & data[i] : data[i];
    }
    if (!verify) return config_status::ok;
    // Only the first differing byte is reported.
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (bytes_[address + i] == data[i]) continue;
        difference = MemoryDifference{static_cast<std::uint32_t>(address + i), bytes_[address + i], data[i]};
        return config_status::verifyFailed;
    }
    return config_status::ok;
}

std::uint8_t ConfigMemory::erase(std::uint32_t address, bool sectorSize) {
    // A null chip_ or an erase size of 0 refuses every erase. The address must be a multiple of
    // the size: with a size of 4096, address 8192 is accepted and 8200 is refused.
    const std::uint32_t size = !chip_ ? 0 : sectorSize ? chip_->sectorEraseSize : chip_->secondEraseSize;
    if (size == 0 || address % size != 0 || !contains(address, size) || writeProtected_)
        return config_status::parameterError;
    std::fill_n(bytes_.begin() + address, size, 0xFF);
    return config_status::ok;
}

std::uint32_t ConfigMemory::lastNonFF(std::uint32_t start, std::uint32_t end) const {
    // Scans down from end - 1. The result is start both when every byte is 0xFF and when only the
    // byte at start is not 0xFF.
    for (std::uint32_t at = end; at > start; --at)
        if (bytes_[at - 1] != 0xFF) return at - 1;
    return start;
}

}  // namespace tarrock::sim
