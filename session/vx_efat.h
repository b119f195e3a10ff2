#pragma once
// The host's working copy of a VX unit's EFAT: one entry per position with the
// record to write, what to do with the position, and the multi file block that
// supplies it. The update fills it from the unit, decides per block of the file
// whether it replaces an existing block or goes to a free position, and then writes
// what the state bits say.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "files/sf2.h"
#include "session/vx_model.h"

namespace tarrock {
class Transcript;
}

namespace tarrock::vx {

// Whether 128 record bytes (or at least their first four) mark a record in use.
bool recordInUse(std::span<const std::uint8_t> record);

struct EfatEntry {
    // The record is an SF2 block header (bytes 14-127 in clear); only the header of
    // this Sf2Block is used, so its accessors read the record's fields.
    Sf2Block record;
    std::uint8_t state = 0;  // state:: bits
    std::size_t block = 0;   // index into Sf2File::blocks, with state::WriteData

    EfatEntry();
    bool inUse() const { return recordInUse(record.header); }
    // Free (all 0xFF) and to be written so.
    void clear();
};

// The line ending of an existing block that the version policy leaves alone, or
// null when it is to be replaced. `mode` is the block update mode (0 always, 1
// upgrade, 2 downgrade); versions and sub-versions are 24-bit numbers, the
// sub-versions 0 for blocks other than menu blocks.
const char* keepReason(std::uint8_t mode, std::uint32_t existing, std::uint32_t existingSub, std::uint32_t file,
                       std::uint32_t fileSub);

struct AssignOptions {
    std::uint8_t updateMode = 0;  // option::UpdateMode bits
    bool keepUserData = false;    // merge the user data of replaced menu blocks
    bool showLocator = true;      // name ID and position in the "Existing data block" lines
};

class WorkingEfat {
public:
    // Every entry free; with `keepExisting` off every entry is to be written, so the
    // whole EFAT is rewritten.
    WorkingEfat(const Model& model, bool keepExisting);

    const Model& model() const { return model_; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(entries_.size()); }
    EfatEntry& operator[](std::uint32_t position) { return entries_[position]; }
    const EfatEntry& operator[](std::uint32_t position) const { return entries_[position]; }

    // Gives every block of `file` meant for the unit (load type 1 or 3) its
    // position: the one in its block type's range that holds a block of the same ID
    // (replaced or kept as the version policy says), else the lowest free one in
    // that range. Records of such an ID anywhere else, and second records of it,
    // are cleared as duplicates. False after the level-0 line when a block finds no
    // free position.
    bool assignBlocks(const Sf2File& file, const AssignOptions& options, Transcript& transcript);

    // Records in use in the menu range and in the range of the other blocks.
    struct Usage {
        std::uint32_t menuBlocks = 0;
        std::uint32_t otherBlocks = 0;
    };
    Usage usage() const;

private:
    // Step one: the existing positions of the file's blocks. Marks `matched`.
    void matchExisting(const Sf2File& file, const AssignOptions& options, Transcript& transcript,
                       std::vector<bool>& matched);
    bool addRemaining(const Sf2File& file, const std::vector<bool>& matched, Transcript& transcript);
    // Takes block `k` into the entry at `position` with `state`.
    void take(std::uint32_t position, const Sf2File& file, std::size_t k, std::uint8_t state);

    const Model& model_;
    std::vector<EfatEntry> entries_;
};

}  // namespace tarrock::vx
