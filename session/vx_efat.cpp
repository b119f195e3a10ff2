/*
 * Builds the working EFAT for a VX update from the file's blocks meant for VX. assignBlocks runs
 * two passes. matchExisting finds each block's record of the same ID, clears duplicates and copies
 * outside the block type's range, and asks keepReason whether to replace the one it keeps.
 * addRemaining then puts each unmatched block at the lowest free position of its range. take
 * copies the block header into the entry with its state bits, and usage counts records in use per
 * range.
 */
#include "session/vx_efat.h"

#include <algorithm>
#include <string>

#include "base/transcript.h"
#include "link/payload.h"

namespace tarrock::vx {

namespace {

// In a block header the ID takes bytes 14-17 and the version the three bytes from 18 on, read by
// payload::getBE.
constexpr std::size_t kIdAt = 14;
constexpr std::size_t kIdSize = 4;
constexpr std::size_t kVersionAt = 18;
constexpr int kVersionBytes = 3;

// Load types 1 (VX only) and 3 (any unit) are for the VX update.
bool meantForVx(const Sf2Block& block) { return block.loadType() == 1 || block.loadType() == 3; }

bool isMenuBlock(const Sf2Block& block) { return block.blockType() == kSf2TreeFileBlock; }

std::uint32_t version(const Sf2Block& block) { return payload::getBE(block.header, kVersionAt, kVersionBytes); }

// Only the four ID bytes are compared; versions and other header fields play no part in matching.
bool sameId(const Sf2Header& a, const Sf2Header& b) {
    return std::equal(a.begin() + kIdAt, a.begin() + kIdAt + kIdSize, b.begin() + kIdAt);
}

std::string blockTag(std::size_t k) { return "SF2-block[" + std::to_string(k) + "]"; }

}  // namespace

bool recordInUse(std::span<const std::uint8_t> record) {
    // A span shorter than kRecordInUse is never in use; only its leading bytes are compared.
    return record.size() >= kRecordInUse.size() && std::equal(kRecordInUse.begin(), kRecordInUse.end(), record.begin());
}

// A new entry is free (header all 0xFF) with state 0: nothing is written for it.
EfatEntry::EfatEntry() { record.header.fill(0xFF); }

void EfatEntry::clear() {
    record.header.fill(0xFF);
    state = state::WriteRecord;
    block = 0;
}

// Example: mode 1 with existing 0x010200, file 0x010100 and equal sub-versions keeps the block as
// "higher version". The versions swapped return null, so the block is replaced. Any mode other
// than 1 or 2 always returns null.
const char* keepReason(std::uint8_t mode, std::uint32_t existing, std::uint32_t existingSub, std::uint32_t file,
                       std::uint32_t fileSub) {
    if (mode == 1) {
        if (existing > file && existingSub >= fileSub)
            return " has higher version than file. Skipping unnecessary block update.";
        if (existing == file && existingSub >= fileSub)
            return " has same version as file. Skipping unnecessary block update.";
    } else if (mode == 2) {
        // In downgrade mode the sub-version test is reversed: the file's sub-version must be at
        // least the existing one.
        if (existing < file && fileSub >= existingSub)
            return " has lower version than file. Skipping unnecessary block downgrade.";
        if (existing == file && fileSub >= existingSub)
            return " has same version as file. Skipping unnecessary block downgrade.";
    }
    return nullptr;
}

// entries_ starts with model.positions free entries; with keepExisting on their state stays 0
// until assignment marks them.
WorkingEfat::WorkingEfat(const Model& model, bool keepExisting) : model_(model), entries_(model.positions) {
    if (keepExisting) return;
    for (EfatEntry& entry : entries_) entry.state = state::WriteRecord;
}

bool WorkingEfat::assignBlocks(const Sf2File& file, const AssignOptions& options, Transcript& transcript) {
    // Step one must run first so a block that already has a record is not given a second, free
    // position.
    std::vector<bool> matched(file.blockCount, false);
    matchExisting(file, options, transcript, matched);
    return addRemaining(file, matched, transcript);
}

void WorkingEfat::matchExisting(const Sf2File& file, const AssignOptions& options, Transcript& t,
                                std::vector<bool>& matched) {
    for (std::size_t k = 0; k < file.blockCount; ++k) {
        const Sf2Block& block = file.blocks[k];
        if (!meantForVx(block)) continue;
        const std::string id = block.idText();
        t.write(2, "Checking if " + blockTag(k) + " (corresponding ID: " + id + ") already exists in target.");
        const bool menu = isMenuBlock(block);
        const PositionRange& range = model_.rangeFor(block.blockType());
        // All positions are scanned, not just the block's range, so records of its ID elsewhere
        // are found and cleared.
        for (std::uint32_t j = 0; j < size(); ++j) {
            t.write(3, "Checking for match in EFAT block: " + std::to_string(j));
            EfatEntry& entry = entries_[j];
            if (!entry.inUse() || !sameId(entry.record.header, block.header)) continue;
            // A block belongs in its own range only. A record of its ID anywhere else
            // is a stale copy: kept, a menu block there would place its user data
            // outside the user settings area, over the EFAT and the local settings.
            if (matched[k] || !range.contains(j)) {
                entry.clear();
                t.write(0, "Multiple blocks with block ID: " + id + " exists in target. Removing duplicate block.");
                continue;
            }
            // Set also for a kept block, so addRemaining does not add it again.
            matched[k] = true;
            const std::string at = " at EFAT position: " + std::to_string(j);
            // Sub-versions count for menu blocks only; for others both are 0, so keepReason's
            // sub-version tests always pass.
            const std::uint32_t existingSub = menu ? entry.record.subVersion() : 0;
            const std::uint32_t fileSub = menu ? block.subVersion() : 0;
            const char* reason = keepReason(options.updateMode, version(entry.record), existingSub, version(block), fileSub);
            if (reason) {
                const std::string locator = options.showLocator ? " with ID: " + id + at : std::string();
                t.write(0, "Existing data block: " + entry.record.description() + locator + reason);
                // A kept block's entry keeps its current record and state bits.
                continue;
            }
            t.write(1, "Preparing to update block with ID: " + id + at + " in target.");
            std::uint8_t bits = state::WriteRecord | state::WriteData;
            // KeepUserData is set only when a menu block replaces one; a newly added menu block
            // gets UserData alone.
            if (menu) bits |= state::UserData | (options.keepUserData ? state::KeepUserData : 0);
            take(j, file, k, bits);
        }
    }
}

bool WorkingEfat::addRemaining(const Sf2File& file, const std::vector<bool>& matched, Transcript& t) {
    for (std::size_t k = 0; k < file.blockCount; ++k) {
        const Sf2Block& block = file.blocks[k];
        if (!meantForVx(block) || matched[k]) continue;
        const std::string id = block.idText();
        t.write(2, "Checking if " + blockTag(k) + " (corresponding ID: " + id + ") can be added to target.");
        const PositionRange& range = model_.rangeFor(block.blockType());
        std::uint32_t j = range.first;
        // The range is inclusive; positions cleared in step one are free here and can be taken.
        for (; j <= range.last; ++j) {
            t.write(3, "Checking for free space in EFAT block: " + std::to_string(j));
            if (!entries_[j].inUse()) break;
        }
        // Returns at the first block with no free position; blocks placed before it keep their
        // assignments.
        if (j > range.last) {
            t.write(0, "Error: Block with ID: " + id + " cannot be stored in target. Target config memory is full!");
            return false;
        }
        t.write(1, "Adding block: " + block.description() + "  with ID: " + id + " at EFAT position: " +
                       std::to_string(j) + " in target.");
        take(j, file, k, state::WriteRecord | state::WriteData | (isMenuBlock(block) ? state::UserData : 0));
    }
    return true;
}

void WorkingEfat::take(std::uint32_t position, const Sf2File& file, std::size_t k, std::uint8_t bits) {
    EfatEntry& entry = entries_[position];
    // The record written for the position is the file block's header, not the unit's old one.
    entry.record.header = file.blocks[k].header;
    entry.state = bits;
    entry.block = k;
}

WorkingEfat::Usage WorkingEfat::usage() const {
    Usage usage;
    for (std::uint32_t j = 0; j < size(); ++j) {
        // Each range is tested on its own, so a position in neither range is counted nowhere.
        if (!entries_[j].inUse()) continue;
        if (model_.menu.contains(j)) ++usage.menuBlocks;
        if (model_.other.contains(j)) ++usage.otherBlocks;
    }
    return usage;
}

}  // namespace tarrock::vx
