// The blocks' data in the VX unit's Data Flash: each block written into the region
// of its EFAT position, sector by sector with erases, firmware blocks checksummed
// and scrambled for the unit first.

#include <algorithm>
#include <limits>
#include <string>

#include "base/display.h"
#include "base/format.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/firmware_image.h"
#include "link/commands.h"
#include "link/memory_chips.h"
#include "link/scrambler.h"
#include "link/target_types.h"
#include "session/vx_unit_update.h"

namespace tarrock::vx {

namespace {

constexpr std::uint8_t kQuickKey = 5;  // firmware in the Data Flash is scrambled in quick mode
constexpr std::uint8_t kBlockSeedPart1 = 5;
constexpr std::uint8_t kBlockSeedPart2 = 13;
constexpr std::uint8_t kEraseSector = configControl::Erase | configControl::FirstErase;

bool isFirmware(const Sf2Block& block) { return block.blockType() == kSf2FirmwareBlock; }

// The seed of 128-byte chunk `c` of a firmware region: never 0.
std::uint8_t chunkSeed(std::uint32_t c, std::uint8_t blockSeed) {
    const auto seed = static_cast<std::uint8_t>((c + blockSeed) & 0xFF);
    return seed == 0 ? 1 : seed;
}

}  // namespace

std::uint32_t UnitUpdate::writeExtent(std::uint32_t position) const {
    const Sf2Block& block = file_.blocks[efat_[position].block];
    if (model_.firmwareToDataSize && isFirmware(block))
        return std::min((block.dataSize + kChunk - 1) / kChunk * kChunk, model_.regionSize);
    return model_.regionSize;
}

bool UnitUpdate::writeDataFlash() {
    Transcript& t = s_.transcript;
    bool anyBlock = false;
    std::uint64_t total = 0;
    for (std::uint32_t k = 0; k < efat_.size(); ++k) {
        if (!(efat_[k].state & state::WriteData)) continue;
        anyBlock = true;
        total += writeExtent(k);
    }
    if (!anyBlock) return true;

    t.write(0, "Writing data blocks to Data Flash...");
    const std::optional<MemoryInfo> dataFlash =
        memoryInfo(kDataFlashInfo, "Data Flash Config size reported by target: ");
    if (!dataFlash) return false;
    const std::optional<MemoryChip> chip = findMemoryChip(dataFlash->chipType);
    if (!chip) {
        t.write(0, "Error: Target contains unsupported memory type: " + std::to_string(dataFlash->chipType));
        return false;
    }
    t.write(2, "Target Data Flash memory chip type: " + std::to_string(chip->type));
    t.write(2, "Target Data Flash memory sector erase size: " + std::to_string(chip->sectorEraseSize));

    if (!s_.commands.ConfigWriteArea(kDataFlashArea, 0, {}, 0, configControl::Unprotect)) return false;
    ProgressLeg leg(s_.progress.WriteConfigProgress, 33, 66, total);
    for (std::uint32_t k = 0; k < efat_.size(); ++k)
        if ((efat_[k].state & state::WriteData) && !writeBlock(k, dataFlash->size, *chip, leg)) return false;
    // Once, after the last block: every block is written while the chip is open.
    return s_.commands.ConfigWriteArea(kDataFlashArea, 0, {}, 0, configControl::Protect);
}

bool UnitUpdate::writeBlock(std::uint32_t position, std::uint32_t dataFlashSize, const MemoryChip& chip,
                            ProgressLeg& leg) {
    Transcript& t = s_.transcript;
    const EfatEntry& entry = efat_[position];
    const std::size_t k = entry.block;
    const Sf2Block& block = file_.blocks[k];
    const std::uint32_t base = model_.regionBase(position);
    t.write(1, "");
    t.write(1, "Updating block at EFAT pos: " + std::to_string(position));
    t.write(1, "Flash adress: " + hex(base, 8));
    t.write(1, "Desc: " + entry.record.description());
    t.write(1, "Block ID: " + entry.record.idText());
    t.write(1, "Block type: " + std::to_string(entry.record.blockType()));
    t.write(1, "Block size: " + std::to_string(block.dataSize));
    if (block.dataSize > model_.regionSize) {
        t.write(0, "Error: Block size in block[" + std::to_string(k) + "] exceeds maximum size (" +
                       std::to_string(model_.regionSize) + ") VX can handle.");
        return false;
    }
    // This unit's copy: the file keeps its blocks as read for the next unit.
    std::vector<std::uint8_t> image(kSf2MaxBlockData, 0xFF);
    std::copy_n(block.data.begin(), std::min<std::size_t>(block.dataSize, block.data.size()), image.begin());
    if (isFirmware(block) && !prepareFirmware(image, k, position)) return false;
    if (dataFlashSize < std::uint64_t{base} + model_.regionSize) {
        t.write(0, "Error: Block data exceeds maximum Data Flash size handling capacity of VX");
        return false;
    }
    return writeRegion(base, std::span(image).first(model_.regionSize), writeExtent(position), chip.sectorEraseSize,
                       leg);
}

// The unit checks firmware by its stored checksum and keeps it scrambled in quick
// mode, each 128-byte chunk with its own seed from the block seed.
bool UnitUpdate::prepareFirmware(std::span<std::uint8_t> image, std::size_t k, std::uint32_t position) {
    Transcript& t = s_.transcript;
    const std::string tag = "block[" + std::to_string(k) + "]";
    if (!info::hasOldStyleHardwareInfo(image)) {
        t.write(0, "No hardware type information exists for firmware in " + tag +
                       ". You need a newer firmware file. Operation failed.");
        return false;
    }
    const std::uint16_t hardwareType = info::readOldStyleInfo(image).hardwareType;
    const std::optional<HardwareType> hardware = findHardwareType(hardwareType);
    if (!hardware) {
        t.write(0, "Firmware in " + tag + " contains unsupported hardware type code:" + std::to_string(hardwareType) +
                       ". Operation failed.");
        t.write(0, "Contact your Hedvik representative for an updated version of the Kelm Tarrock software.");
        return false;
    }
    const std::uint32_t codeSize = std::uint32_t{hardware->maxFlashSectors} * kFlashSectorSize;
    t.write(2, "Using maximum code buffer size: " + hex(codeSize, codeSize > 0xFFFF ? 5 : 4));
    const std::uint16_t checksum = info::addChecksum(image, codeSize);
    t.write(1, "Adding checksum (" + hexDigits(checksum, 4) +
                   ") to firmware block at EFAT pos: " + std::to_string(position));
    t.write(2, "Last non-FF byte in code buffer at adress: " + std::to_string(info::lastNonFF(image, codeSize)));

    t.write(2, "Encrypting firmware contents.");
    const Sf2Header& header = file_.blocks[k].header;
    const auto blockSeed = static_cast<std::uint8_t>(header[kBlockSeedPart1] ^ header[kBlockSeedPart2]);
    for (std::uint32_t offset = 0; offset < model_.regionSize; offset += kChunk)
        ScrambleBytes(kQuickKey, chunkSeed(offset / kChunk, blockSeed), image.subspan(offset, kChunk));
    return true;
}

// Writes region[0, end) at `base` in chunks, erasing each sector as it begins.
// With FF elimination a sector's chunks behind its last byte that is not 0xFF are
// left out; its erase still goes out. A chip without a sector erase size gets no
// erases and no elimination: nothing would clear what is left out.
bool UnitUpdate::writeRegion(std::uint32_t base, std::span<const std::uint8_t> region, std::uint32_t end,
                             std::uint32_t eraseSize, ProgressLeg& leg) {
    Transcript& t = s_.transcript;
    const bool eliminate = (flags_ & option::FFElimination) && eraseSize != 0;
    // Offset of the current sector's last byte that is not 0xFF; everything is
    // written up to the first sector start.
    std::uint32_t limit = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t offset = 0; offset < end; offset += kChunk) {
        const std::uint32_t address = base + offset;
        std::uint8_t control = 0;
        if (eraseSize != 0 && address % eraseSize == 0) {
            control = kEraseSector;
            if (eliminate) {
                const std::span<const std::uint8_t> sector = region.subspan(offset).first(
                    std::min<std::size_t>(eraseSize, region.size() - offset));
                const std::int64_t last = info::lastNonFF(sector, sector.size());
                const auto relative = static_cast<std::uint32_t>(std::max<std::int64_t>(last, 0));
                limit = offset + relative;
                t.write(3, "Last non-FF byte in block found at relative adress: " + std::to_string(relative));
                t.write(3, "Absolute buffer adress for last non-FF byte in block is: " + std::to_string(limit));
            }
        }
        const std::span<const std::uint8_t> chunk = region.subspan(offset, std::min(kChunk, end - offset));
        bool ok = true;
        if (!eliminate || offset <= limit)
            ok = s_.commands.ConfigWriteArea(kDataFlashArea, address, chunk, writeMode_, control);
        else if (control != 0)
            ok = s_.commands.ConfigWriteArea(kDataFlashArea, address, {}, writeMode_, control);  // the erase only
        if (!ok) return false;
        leg.add(chunk.size());
    }
    return true;
}

}  // namespace tarrock::vx
