#pragma once
// The configuration memory commands. The loader serves the serial EEPROM by I2C
// device address (52 read, 51 write): chips of up to 2048 bytes take address bits
// 8-10 in the device address (0x50-0x57) and the low byte from the payload, bigger
// ones the full 16-bit address with device 0x50; a device address that no chip
// answers gives "missing acknowledge". The application serves both memories by
// area (61 read, 62 write with erase and write protection; area 1 EEPROM, area 2
// Data Flash), their sizes and chip types by the indexed info request (16, index
// 10 and 11), and the FF limit (68). EEPROM bytes 241-255 are the manufacturing
// area: area writes there need write mode 0x02; without it the command is refused
// or, as ManufacturingWrites says, written around them. Status bytes as
// config_status.

#include <cstdint>
#include <optional>
#include <span>

#include "sim/config_memory.h"
#include "sim/reply.h"
#include "sim/unit_options.h"

namespace tarrock::sim {

class ConfigCommands {
public:
    ConfigCommands(ConfigMemory& eeprom, ConfigMemory& dataFlash,
                   ManufacturingWrites manufacturing = ManufacturingWrites::refuse)
        : eeprom_(eeprom), dataFlash_(dataFlash), manufacturing_(manufacturing) {}

    // The loader's reply to 51 or 52; nothing for other commands.
    std::optional<Reply> loaderCommand(std::uint8_t command, std::span<const std::uint8_t> payload);
    // The application's reply to 16, 61, 62 or 68; nothing for other commands.
    std::optional<Reply> applicationCommand(std::uint8_t command, std::span<const std::uint8_t> payload);

private:
    Reply deviceRead(std::span<const std::uint8_t> payload) const;
    Reply deviceWrite(std::span<const std::uint8_t> payload);
    // The EEPROM address of a device-addressed access, or nothing when no chip answers.
    std::optional<std::uint32_t> deviceAddress(std::uint8_t device, std::uint16_t address) const;
    Reply info(std::span<const std::uint8_t> payload) const;
    Reply areaRead(std::span<const std::uint8_t> payload);
    Reply areaWrite(std::span<const std::uint8_t> payload);
    Reply ffLimit(std::span<const std::uint8_t> payload) const;
    ConfigMemory* area(std::uint8_t number) const;
    // Writes `data` at `address` of `memory`, leaving out the manufacturing bytes
    // when `skipManufacturing`; a verify failure comes back in `difference`.
    std::uint8_t writeData(ConfigMemory& memory, std::uint32_t address, std::span<const std::uint8_t> data,
                           bool verify, bool skipManufacturing, std::optional<MemoryDifference>& difference);

    ConfigMemory& eeprom_;
    ConfigMemory& dataFlash_;
    ManufacturingWrites manufacturing_;
};

}  // namespace tarrock::sim
