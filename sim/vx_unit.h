#pragma once
// The memories of a VX unit (VX-II or VX-III): an EEPROM that holds the local
// settings, the serial number record, the block table and the user settings, and a
// Data Flash with one fixed region per block table position. Both are plain
// area-addressed memories; the unit itself knows nothing of their layout, which is
// the host's business. The sizes are those of the chips fitted: room for the
// whole layout of the model.

#include <cstdint>

#include "sim/unit_options.h"

namespace tarrock::sim {

// VX-II: 128 KB EEPROM, 2 MB Data Flash (32 regions of 64 KB).
// VX-III: 512 KB EEPROM, 6 MB Data Flash (48 regions of 128 KB).
// Both: EEPROM chip type 2, Data Flash chip type 65 (64 KB sectors), and writes
// without the manufacturing bit keep the serial number record.
inline constexpr std::uint32_t kVx2EepromSize = 128 * 1024;
inline constexpr std::uint32_t kVx2DataFlashSize = 32 * 0x10000;
inline constexpr std::uint32_t kVx3EepromSize = 512 * 1024;
inline constexpr std::uint32_t kVx3DataFlashSize = 48 * 0x20000;

// Makes `options` a VX unit of `model` 2 (VX-II) or 3 (VX-III); false, with
// nothing changed, for another model.
bool applyVxModel(UnitOptions& options, std::uint8_t model);

}  // namespace tarrock::sim
