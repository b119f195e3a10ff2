#include "sim/flash_memory.h"

#include <algorithm>

#include "files/firmware_image.h"

namespace tarrock::sim {

namespace {
constexpr std::uint32_t kSectorSize = 256;
constexpr std::uint32_t kShadowStart = FlashMemory::kLoaderSize;  // where a new loader is written
constexpr std::uint32_t kFallbackMaxCodeSize = 0xF000;
constexpr std::uint8_t kFallbackSectorsPerBlock = 4;
}  // namespace

FlashMemory::FlashMemory(std::span<const std::uint8_t> initial, std::uint16_t fallbackHardwareType, bool bootFlag,
                         bool writeProtected)
    : bytes_(kSize, 0xFF),
      fallbackHardwareType_(fallbackHardwareType),
      bootFlag_(bootFlag),
      writeProtected_(writeProtected) {
    std::copy_n(initial.begin(), std::min<std::size_t>(initial.size(), kSize), bytes_.begin());
    intended_ = bytes_;
}

std::uint16_t FlashMemory::hardwareType() const {
    if (info::hasNewStyleInfo(bytes_)) return info::readNewStyleInfo(bytes_).hardwareType;
    if (info::hasOldStyleBiosInfo(bytes_) && info::hasOldStyleHardwareInfo(bytes_))
        return info::readOldStyleInfo(bytes_).hardwareType;
    return fallbackHardwareType_;
}

FlashMemory::Layout FlashMemory::layout() const {
    if (info::hasNewStyleInfo(bytes_)) {
        const info::NewStyleInfo block = info::readNewStyleInfo(bytes_);
        return {block.sectorsPerBlock, std::min<std::uint32_t>(block.maxFlashSectors * kSectorSize, kSize)};
    }
    if (const auto row = info::oldStyleLayout(hardwareType()))
        return {row->sectorsPerBlock, row->maxFlashSectors * kSectorSize};
    return {kFallbackSectorsPerBlock, kFallbackMaxCodeSize};
}

std::uint8_t FlashMemory::sectorsPerBlock() const { return layout().sectorsPerBlock; }

std::uint32_t FlashMemory::maxCodeSize() const { return layout().maxCodeSize; }

std::uint16_t FlashMemory::checksum() const { return csum16(bytes_, maxCodeSize()); }

std::uint16_t FlashMemory::lastDataSector() const {
    const std::int64_t last = info::lastNonFF(bytes_, kSize);
    return static_cast<std::uint16_t>(last < 0 ? 0 : last / kSectorSize);
}

std::span<const std::uint8_t> FlashMemory::biosInfoBlock() const {
    const std::uint32_t at = info::hasNewStyleInfo(bytes_) ? info::kNewStyleMarker : info::kOldBiosMarker;
    return std::span<const std::uint8_t>(bytes_).subspan(at, kInfoBlockSize);
}

std::span<const std::uint8_t> FlashMemory::applicationInfoBlock() const {
    return std::span<const std::uint8_t>(bytes_).subspan(info::kApplicationMarker, kInfoBlockSize);
}

std::vector<std::uint8_t> FlashMemory::read(std::uint32_t address, std::uint32_t count) const {
    std::vector<std::uint8_t> out(count, 0xFF);
    for (std::uint32_t i = 0; i < count && std::uint64_t{address} + i < kSize; ++i) out[i] = bytes_[address + i];
    return out;
}

std::uint8_t FlashMemory::checkWritable(std::uint64_t address, std::uint64_t count) const {
    if (address < kLoaderSize || address + count > kSize) return flash_status::outOfRange;
    if (writeProtected_) return flash_status::writeProtected;
    return flash_status::ok;
}

std::uint8_t FlashMemory::erase(std::uint32_t block) {
    const std::uint64_t size = std::uint64_t{sectorsPerBlock()} * kSectorSize;
    const std::uint64_t start = block * size;
    if (const std::uint8_t status = checkWritable(start, size); status != flash_status::ok) return status;
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(start), size, 0xFF);
    std::fill_n(intended_.begin() + static_cast<std::ptrdiff_t>(start), size, 0xFF);
    return flash_status::ok;
}

std::uint8_t FlashMemory::program(std::uint32_t address, std::span<const std::uint8_t> data) {
    if (const std::uint8_t status = checkWritable(address, data.size()); status != flash_status::ok) return status;
    for (std::size_t i = 0; i < data.size(); ++i) {
        bytes_[address + i] &= data[i];
        intended_[address + i] = data[i];
    }
    return flash_status::ok;
}

std::optional<FlashDifference> FlashMemory::verify(std::uint32_t address,
                                                   std::span<const std::uint8_t> expected) const {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::uint64_t at = std::uint64_t{address} + i;
        const std::uint8_t actual = at < kSize ? bytes_[at] : 0xFF;
        if (actual != expected[i]) return FlashDifference{static_cast<std::uint32_t>(at), actual, expected[i]};
    }
    return std::nullopt;
}

std::optional<FlashDifference> FlashMemory::verifyBlock(std::uint32_t block) const {
    const std::uint64_t size = std::uint64_t{sectorsPerBlock()} * kSectorSize;
    const std::uint64_t start = std::min<std::uint64_t>(block * size, kSize);
    const std::uint64_t end = std::min<std::uint64_t>(start + size, kSize);
    for (std::uint64_t at = start; at < end; ++at)
        if (bytes_[at] != intended_[at])
            return FlashDifference{static_cast<std::uint32_t>(at), bytes_[at], intended_[at]};
    return std::nullopt;
}

void FlashMemory::bootSwap() {
    std::copy_n(bytes_.begin() + kShadowStart, kLoaderSize, bytes_.begin());
    std::copy_n(bytes_.begin(), kLoaderSize, intended_.begin());
    bootFlag_ = !bootFlag_;
}

}  // namespace tarrock::sim
