/*
 * Implements the code flash over a FlashContent. Reads go straight to the possibly shared bytes,
 * while every change first goes through writable(), which copies a shared buffer. The layout,
 * checksum and hardware type are derived from the current content on each call, so programming an
 * information block changes them. notTaken_ records bytes whose programming could not reach the
 * meant value. Program adds to it, erase and boot swap clear their range, and verifyBlock reads
 * it.
 */
#include "sim/flash_memory.h"

#include <algorithm>

#include "files/firmware_image.h"

namespace tarrock::sim {

namespace {
constexpr std::uint32_t kSectorSize = 256;
// Where the new loader is written, and what bootSwap() copies to 0.
constexpr std::uint32_t kShadowStart = FlashMemory::kLoaderSize;  // where a new loader is written
// Used only when the content has no Type 4 block and the hardware type has no table row.
constexpr std::uint32_t kFallbackMaxCodeSize = 0xF000;
constexpr std::uint8_t kFallbackSectorsPerBlock = 4;

// `initial` cut or padded with 0xFF to the flash's size; shared as it is when it fits.
FlashContent flashSized(FlashContent initial) {
    // Content of exactly the right size is shared as it is; anything else, empty included, is
    // copied into a fresh buffer padded with 0xFF.
    if (initial.bytes().size() == FlashMemory::kSize) return initial;
    std::vector<std::uint8_t> bytes(FlashMemory::kSize, 0xFF);
    std::copy_n(initial.bytes().begin(), std::min<std::size_t>(initial.bytes().size(), FlashMemory::kSize),
                bytes.begin());
    return bytes;
}

}  // namespace

FlashMemory::FlashMemory(FlashContent initial, std::uint16_t fallbackHardwareType, bool bootFlag,
                         bool writeProtected)
    : content_(flashSized(std::move(initial))),
      fallbackHardwareType_(fallbackHardwareType),
      bootFlag_(bootFlag),
      writeProtected_(writeProtected) {}

std::uint16_t FlashMemory::hardwareType() const {
    // A Type 4 block wins; legacy data counts only when both the loader block and the hardware
    // block are present.
    if (info::hasNewStyleInfo(bytes())) return info::readNewStyleInfo(bytes()).hardwareType;
    if (info::hasOldStyleBiosInfo(bytes()) && info::hasOldStyleHardwareInfo(bytes()))
        return info::readOldStyleInfo(bytes()).hardwareType;
    return fallbackHardwareType_;
}

FlashMemory::Layout FlashMemory::layout() const {
    if (info::hasNewStyleInfo(bytes())) {
        const info::NewStyleInfo block = info::readNewStyleInfo(bytes());
        // The Type 4 code size is capped at the flash size, while the table's code size is used
        // uncapped.
        return {block.sectorsPerBlock, std::min<std::uint32_t>(block.maxFlashSectors * kSectorSize, kSize)};
    }
    if (const auto row = info::oldStyleLayout(hardwareType()))
        return {row->sectorsPerBlock, row->maxFlashSectors * kSectorSize};
    return {kFallbackSectorsPerBlock, kFallbackMaxCodeSize};
}

std::uint8_t FlashMemory::sectorsPerBlock() const { return layout().sectorsPerBlock; }

std::uint32_t FlashMemory::maxCodeSize() const { return layout().maxCodeSize; }

std::uint16_t FlashMemory::checksum() const { return csum16(bytes(), maxCodeSize()); }

std::uint16_t FlashMemory::lastDataSector() const {
    const std::int64_t last = info::lastNonFF(bytes(), kSize);
    // Content that is all 0xFF reports sector 0; a last data byte at 0x1234 reports sector 0x12.
    return static_cast<std::uint16_t>(last < 0 ? 0 : last / kSectorSize);
}

std::span<const std::uint8_t> FlashMemory::biosInfoBlock() const {
    const std::uint32_t at = info::hasNewStyleInfo(bytes()) ? info::kNewStyleMarker : info::kOldBiosMarker;
    return bytes().subspan(at, kInfoBlockSize);
}

std::span<const std::uint8_t> FlashMemory::applicationInfoBlock() const {
    return bytes().subspan(info::kApplicationMarker, kInfoBlockSize);
}

std::vector<std::uint8_t> FlashMemory::read(std::uint32_t address, std::uint32_t count) const {
    std::vector<std::uint8_t> out(count, 0xFF);
    const std::span<const std::uint8_t> flash = bytes();
    // The 64-bit sum keeps an address near 2^32 from wrapping back into the flash; bytes past the
    // end stay 0xFF.
    for (std::uint32_t i = 0; i < count && std::uint64_t{address} + i < kSize; ++i) out[i] = flash[address + i];
    return out;
}

std::uint8_t FlashMemory::checkWritable(std::uint64_t address, std::uint64_t count) const {
    // The range is checked before protection, so a range in the loader or past the end reports out
    // of range even while protected. A range of zero length below 4096 is refused too.
    if (address < kLoaderSize || address + count > kSize) return flash_status::outOfRange;
    if (writeProtected_) return flash_status::writeProtected;
    return flash_status::ok;
}

std::uint8_t FlashMemory::erase(std::uint32_t block) {
    // With 4 sectors per block a block is 1024 bytes, so blocks 0-3 fall in the loader and fail,
    // and block 4 starts at 4096.
    const std::uint64_t size = std::uint64_t{sectorsPerBlock()} * kSectorSize;
    const std::uint64_t start = block * size;
    if (const std::uint8_t status = checkWritable(start, size); status != flash_status::ok) return status;
    // Copies the buffer first if another unit still shares it.
    std::fill_n(content_.writable().begin() + static_cast<std::ptrdiff_t>(start), size, std::uint8_t{0xFF});
    // After an erase every byte in the block holds what erase meant.
    forgetNotTaken(start, start + size);
    return flash_status::ok;
}

std::uint8_t FlashMemory::program(std::uint32_t address, std::span<const std::uint8_t> data) {
    if (const std::uint8_t status = checkWritable(address, data.size()); status != flash_status::ok) return status;
    std::vector<std::uint8_t>& flash = content_.writable();
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint32_t at = static_cast<std::uint32_t>(address + i);
        flash[at] &= data[i];
        // For example, an old 0x0F programmed with 0xF0 becomes 0x00 and 0xF0 is recorded. A later
        // program that reaches the meant byte drops the record; the empty check skips the map
        // lookup in the common case.
        if (flash[at] != data[i])
            notTaken_[at] = data[i];
        else if (!notTaken_.empty())
            notTaken_.erase(at);
    }
    return flash_status::ok;
}

std::optional<FlashDifference> FlashMemory::verify(std::uint32_t address,
                                                   std::span<const std::uint8_t> expected) const {
    const std::span<const std::uint8_t> flash = bytes();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::uint64_t at = std::uint64_t{address} + i;
        // Positions past the flash compare as 0xFF.
        const std::uint8_t actual = at < kSize ? flash[at] : 0xFF;
        if (actual != expected[i]) return FlashDifference{static_cast<std::uint32_t>(at), actual, expected[i]};
    }
    return std::nullopt;
}

std::optional<FlashDifference> FlashMemory::verifyBlock(std::uint32_t block) const {
    const std::uint64_t size = std::uint64_t{sectorsPerBlock()} * kSectorSize;
    // Capping the start keeps a block beyond the flash in range of the map lookup, where it finds
    // nothing and passes.
    const std::uint64_t start = std::min<std::uint64_t>(block * size, kSize);
    const auto first = notTaken_.lower_bound(static_cast<std::uint32_t>(start));
    if (first == notTaken_.end() || first->first >= start + size) return std::nullopt;
    // Reports only the lowest recorded address: the byte the flash holds now and the byte that was
    // meant.
    return FlashDifference{first->first, bytes()[first->first], first->second};
}

void FlashMemory::bootSwap() {
    std::vector<std::uint8_t>& flash = content_.writable();
    // This copy skips the range and protection checks that erase and program apply.
    std::copy_n(flash.begin() + kShadowStart, kLoaderSize, flash.begin());
    forgetNotTaken(0, kLoaderSize);  // the copy is what the loader now holds
    bootFlag_ = !bootFlag_;
}

void FlashMemory::forgetNotTaken(std::uint64_t start, std::uint64_t end) {
    // Removes entries in [start, end), with both ends capped at the flash size.
    notTaken_.erase(notTaken_.lower_bound(static_cast<std::uint32_t>(std::min<std::uint64_t>(start, kSize))),
                    notTaken_.lower_bound(static_cast<std::uint32_t>(std::min<std::uint64_t>(end, kSize))));
}

}  // namespace tarrock::sim
