#pragma once
// What the connected unit reports about itself. The main window holds one
// instance; the connection states fill it and the update and configuration states
// read it. It is not cleared between units except where a state says so. The
// unit's protocol version is the link's ProtocolVersion (link/link.h).

#include <cstdint>

#include "link/commands.h"

namespace tarrock {

struct TargetInfo {
    std::uint32_t flashBiosVersion = 0;    // 24 bits, major first; 0: no Flash BIOS information
    std::uint32_t flashBiosType = 0;       // 16 bits; 0: not present
    std::uint32_t applicationVersion = 0;  // 24 bits; 0: no application information
    std::uint32_t applicationType = 0;     // 16 bits; 0: not present
    std::uint32_t hardwareType = 0;        // 16 bits; may be a default (legacy block without hardware marker)
    std::uint8_t flashType = 1;            // Type-4 block only; keeps the last value read
    std::uint8_t flashSectorsPerBlock = 0; // Type-4 block only
    std::uint32_t maxFlashSectors = 0;     // Type-4 block only
    std::uint32_t lastDataSector = kNoLastDataSector;  // reported in Type 4 mode only
    std::uint32_t checksum = 0;            // 16 bits: the firmware checksum the unit calculates
    std::uint8_t bootFlag = 0;             // from the flash information
};

}  // namespace tarrock
