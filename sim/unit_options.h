#pragma once
// How a simulated unit is built: what it announces, what it accepts, what its
// memories hold at power-on, how long it takes to start, and which faults it plays.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/fault_injector.h"
#include "sim/flash_content.h"

namespace tarrock::sim {

enum class ManufacturingWrites { refuse, keepArea };

// How the loader answers a flash read (31): with the data, or as a loader with
// read-out protection may: refused as not logged on (F1), refused as not
// implemented (F2), or not at all. (A protocol 1 host reads the unit's identity
// with flash reads, so only later loaders are useful with a refusal.)
enum class FlashReads { answered, notLoggedOn, notImplemented, unanswered };

struct UnitOptions {
    // The loader's protocol version (1-4), sent in header byte 0 of every frame;
    // 3 and 4 use 16-bit frame checksums, 4 the Type 4 flash commands.
    std::uint8_t protocolVersion = 4;
    // Hardware type of the generated flash content, and the fallback when the flash
    // holds no hardware information.
    std::uint16_t hardwareType = 258;
    // The logon password; the unit compares the 12 logon bytes with it, cut to 12
    // characters and padded with blanks.
    std::string password;
    bool bootFlag = false;
    // Protocol 1 only: the logon reply asks the host for quick encryption.
    bool quickEncryption = true;

    // Flash content from address 0 (at most 512 KB; the rest reads 0xFF), shared by
    // the units built from these options. Empty: a generated loader and application
    // with the identity below, checksummed.
    FlashContent flash;
    std::uint32_t biosVersion = 0x010203;  // 24 bits, major first
    std::uint16_t biosType = 1;
    std::uint32_t applicationVersion = 0x010000;
    std::uint16_t applicationType = 1;

    // Config memories. Sizes of 0 take the defaults: the EEPROM 256 bytes for
    // hardware type 1, 1024 for type 2, 8192 otherwise; the Data Flash 2 MB. Initial
    // contents start at address 0, the rest is 0xFF.
    std::uint32_t eepromSize = 0;
    std::uint8_t eepromChipType = 2;
    std::vector<std::uint8_t> eeprom;
    std::uint32_t dataFlashSize = 0;
    std::uint8_t dataFlashChipType = 65;
    std::vector<std::uint8_t> dataFlash;
    // What an area-addressed EEPROM write without the manufacturing mode bit does
    // with bytes 241-255: refuse the whole command, or write around them (VX units,
    // whose local settings cover the serial number record at 248).
    ManufacturingWrites manufacturingWrites = ManufacturingWrites::refuse;
    FlashReads flashReads = FlashReads::answered;

    // Power-on or reset to the type-2 announcement.
    Duration bootTime = std::chrono::milliseconds(100);
    // Type-2 announcement to the application's start (type-3 announcement) when no
    // logon has come; zero: the application never starts on its own.
    Duration applicationStartDelay = std::chrono::milliseconds(500);
    // Text the unit prints at power-on, before its first announcement.
    std::string startupText;

    // Pace the unit's output at its line rate (off: as fast as the receiver takes it).
    bool linePacing = true;
    FaultOptions faults;
};

}  // namespace tarrock::sim
