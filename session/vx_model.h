#pragma once
// What the host knows about a VX unit's memories. The unit keeps its data blocks
// (firmware, config and menu blocks from a multi file) in its Data Flash, one fixed
// region per position of a block table in its EEPROM, the EFAT. Behind the EFAT
// the EEPROM holds seven user profiles per menu position; the factory values of
// those profiles are part of each menu block.
//
// EEPROM (config area 1): local settings from 0 (one profile size P), the serial
// number record at 248 (inside the local settings, guarded by the unit), the EFAT
// at efatStart (128 bytes per position), the user settings from userAreaStart.
// Data Flash (config area 2): position k owns [k × R, k × R + R).

#include <array>
#include <cstdint>

#include "files/sf2.h"

namespace tarrock::vx {

inline constexpr std::uint8_t kEepromArea = 1;
inline constexpr std::uint8_t kDataFlashArea = 2;
inline constexpr std::uint8_t kEepromInfo = 10;     // info request: chip type, size
inline constexpr std::uint8_t kDataFlashInfo = 11;  // info request: chip type, size
inline constexpr std::uint32_t kChunk = 128;        // bytes per config read or write
inline constexpr std::uint32_t kRecordSize = 128;   // one EFAT record, an SF2 block header
inline constexpr std::uint32_t kProfiles = 7;       // user profiles per menu position
// Bytes 0-3 of an EFAT record in use; a free record is all 0xFF.
inline constexpr std::array<std::uint8_t, 4> kRecordInUse = {0x67, 0x11, 0x13, 0x39};

// The options byte of an update (built by the run from the VX update options).
namespace option {
inline constexpr std::uint8_t UpdateMode = 0x03;     // 0 always, 1 upgrade, 2 downgrade
inline constexpr std::uint8_t KeepBlocks = 0x04;     // read the EFAT and keep its blocks
inline constexpr std::uint8_t KeepUserData = 0x08;   // merge the user's settings
inline constexpr std::uint8_t ByteVerify = 0x10;
inline constexpr std::uint8_t SerialNumber = 0x20;   // production: check or add it
inline constexpr std::uint8_t LocalSettings = 0x40;
inline constexpr std::uint8_t FFElimination = 0x80;  // Data Flash sectors
}  // namespace option

// State bits of a working EFAT entry.
namespace state {
inline constexpr std::uint8_t WriteRecord = 0x01;
inline constexpr std::uint8_t WriteData = 0x02;
inline constexpr std::uint8_t UserData = 0x04;      // a menu block: its user profiles are written
inline constexpr std::uint8_t KeepUserData = 0x08;  // and merged with the unit's
}  // namespace state

// Positions first..last, inclusive.
struct PositionRange {
    std::uint32_t first;
    std::uint32_t last;

    constexpr bool contains(std::uint32_t position) const { return position >= first && position <= last; }
    constexpr std::uint32_t capacity() const { return last - first + 1; }
};

struct Model {
    const char* name;
    std::uint32_t positions;       // EFAT positions, 0 .. positions - 1
    std::uint32_t efatStart;       // EEPROM address of position 0
    PositionRange menu;            // where menu blocks (block type 3) go
    PositionRange other;           // where all other blocks go
    std::uint32_t profileSize;     // P: local settings, one user profile, the user defaults
    std::uint32_t userAreaStart;   // EEPROM address of the first menu position's profiles
    std::uint32_t regionSize;      // R: Data Flash bytes per position
    std::uint32_t defaultsAt;      // data offset of the user defaults' relative address
    int defaultsBytes;             // its size (big-endian)
    // Firmware blocks are written up to the chunk that holds their last byte, not
    // to the end of their region.
    bool firmwareToDataSize;

    constexpr const PositionRange& rangeFor(std::uint8_t blockType) const {
        return blockType == kSf2TreeFileBlock ? menu : other;
    }
    constexpr std::uint32_t efatAddress(std::uint32_t position) const { return efatStart + position * kRecordSize; }
    constexpr std::uint32_t userAreaSize() const { return kProfiles * profileSize; }
    // The seven profiles of a menu position (`position` must be in `menu`).
    constexpr std::uint32_t userAreaAddress(std::uint32_t position) const {
        return userAreaStart + (position - menu.first) * userAreaSize();
    }
    constexpr std::uint32_t regionBase(std::uint32_t position) const { return position * regionSize; }
};

inline constexpr Model kVx2{"VX-II", 32, 1024, {16, 31}, {1, 15}, 1024, 5120, 0x10000, 14, 2, false};
inline constexpr Model kVx3{"VX-III", 48, 2048, {24, 47}, {1, 23}, 2048, 8192, 0x20000, 20, 3, true};

// Every region is written in whole chunks, and every menu position's profiles lie
// behind the EFAT: no address of the layout needs cutting or wraps.
static_assert(kVx2.regionSize % kChunk == 0 && kVx3.regionSize % kChunk == 0);
static_assert(kVx2.efatAddress(kVx2.positions) <= kVx2.userAreaStart);
static_assert(kVx3.efatAddress(kVx3.positions) <= kVx3.userAreaStart);

// The model a multi file is made for: byte 95 of its header.
inline const Model& modelOf(const Sf2File& file) { return file.isVxIII() ? kVx3 : kVx2; }

}  // namespace tarrock::vx
