#pragma once
// The flash content of a unit started without a flash file: a loader and an
// application that carry nothing but their information blocks and a stored
// checksum, so that a host reads a complete, consistent identity.

#include <cstdint>
#include <vector>

#include "sim/unit_options.h"

namespace tarrock::sim {

// Protocol 4 units get the Type 4 information block at 0xD8, older ones the legacy
// blocks at 0x190 (with hardware information); all get the application block at
// 0x1000 with a checksum over the code size of their hardware type.
std::vector<std::uint8_t> makeDefaultFlash(const UnitOptions& options);

}  // namespace tarrock::sim
