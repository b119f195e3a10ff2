/*
 * Fills unit options with the fixed memory sizes, chip types and area-keeping manufacturing writes
 * of a VX-II or VX-III; any other model leaves the options untouched.
 */
#include "sim/vx_unit.h"

namespace tarrock::sim {

namespace {
constexpr std::uint8_t kEepromChip = 2;
constexpr std::uint8_t kDataFlashChip = 65;
}  // namespace

bool applyVxModel(UnitOptions& options, std::uint8_t model) {
    if (model != 2 && model != 3) return false;
    options.eepromSize = model == 2 ? kVx2EepromSize : kVx3EepromSize;
    options.dataFlashSize = model == 2 ? kVx2DataFlashSize : kVx3DataFlashSize;
    options.eepromChipType = kEepromChip;
    options.dataFlashChipType = kDataFlashChip;
    options.manufacturingWrites = ManufacturingWrites::keepArea;
    return true;
}

}  // namespace tarrock::sim
