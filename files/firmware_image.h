#pragma once
// The firmware a run writes into the unit: a 512 KB code buffer (byte i is the
// content of target code address i) and what the firmware says about itself in its
// information blocks. The layout of those blocks and the checksum live here too,
// because the loaders, the SFD/SFB/SFL writers and the update all read them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/target_types.h"

namespace tarrock {

class Transcript;
class MessageBoxes;
struct IdentityColumn;
struct SessionOptions;

inline constexpr std::uint32_t kCodeBufferSize = 0x80000;  // bytes
inline constexpr std::uint32_t kFlashSectorSize = 256;     // bytes
inline constexpr std::uint32_t kMaxProtocolVersion = 4;

struct FirmwareImage {
    // Always kCodeBufferSize bytes; 0xFF where the file gave nothing.
    std::vector<std::uint8_t> code = std::vector<std::uint8_t>(kCodeBufferSize, 0xFF);

    std::uint32_t flashBiosVersion = 0;   // 24 bits: major, minor, build (major highest)
    std::uint32_t flashBiosType = 0;      // 16 bits
    std::uint32_t applicationVersion = 0; // 24 bits; 0 without application info
    std::uint32_t applicationType = 0;    // 16 bits; 0 without application info
    std::uint32_t hardwareType = 0;       // 16 bits
    std::uint32_t protocolVersion = 0;    // KelmCC protocol version the Flash BIOS speaks
    std::uint8_t flashType = 0;
    std::uint32_t flashSectorsPerBlock = 0;
    std::uint32_t maxFlashSectors = 0;    // 256-byte sectors the firmware may occupy
    std::uint32_t calculatedChecksum = 0; // csum16 of the image as loaded
    std::uint32_t lastDataSector = 0;     // (index of the last non-0xFF byte) >> 8

    // The bytes the checksum covers: maxFlashSectors * 256.
    std::uint32_t maxCodeSize() const { return maxFlashSectors * kFlashSectorSize; }
};

// Sets every byte of the code buffer to 0xFF.
void ClearFirmwareImage(FirmwareImage& image);

// Sum of the first `count` bytes modulo 65536, less the two stored checksum bytes at
// 0x100B and 0x100C (when `data` reaches that far), so a stored checksum never counts
// towards itself. `count` is clamped to data.size().
std::uint16_t csum16(std::span<const std::uint8_t> data, std::size_t count);

// ---- Information blocks inside the code buffer (all offsets into the buffer) ----

namespace info {

// New-style ("type 4") information block.
inline constexpr std::uint32_t kNewStyleMarker = 0x00D8;  // 63 10 27 77
inline constexpr std::uint32_t kNewStyleVersion = 0x00DC;
// Old-style information.
inline constexpr std::uint32_t kOldBiosMarker = 0x0190;      // 67 11 13
inline constexpr std::uint32_t kOldHardwareMarker = 0x0198;  // 67 11 13
inline constexpr std::uint32_t kOldHardwareType = 0x019E;    // little-endian
// Application information and stored checksum, both styles.
inline constexpr std::uint32_t kApplicationMarker = 0x1000;  // 67 11 13
inline constexpr std::uint32_t kChecksumMarker = 0x1008;     // 63 10 27
inline constexpr std::uint32_t kStoredChecksum = 0x100B;     // little-endian

bool hasNewStyleInfo(std::span<const std::uint8_t> code);
bool hasOldStyleBiosInfo(std::span<const std::uint8_t> code);
bool hasOldStyleHardwareInfo(std::span<const std::uint8_t> code);
bool hasApplicationInfo(std::span<const std::uint8_t> code);
bool hasStoredChecksum(std::span<const std::uint8_t> code);

struct NewStyleInfo {
    std::uint8_t blockVersion;  // only 1 is understood
    std::uint32_t biosVersion;
    std::uint16_t biosType;
    std::uint16_t hardwareType;
    std::uint8_t protocolVersion;
    std::uint8_t flashType;
    std::uint8_t sectorsPerBlock;
    std::uint16_t maxFlashSectors;  // stored big-endian, unlike the other fields
};
NewStyleInfo readNewStyleInfo(std::span<const std::uint8_t> code);

struct OldStyleInfo {
    std::uint32_t biosVersion;
    std::uint16_t biosType;
    std::uint16_t hardwareType;    // valid only with hasOldStyleHardwareInfo
    std::uint8_t protocolVersion;  // valid only with hasOldStyleHardwareInfo
};
OldStyleInfo readOldStyleInfo(std::span<const std::uint8_t> code);

std::uint32_t applicationVersion(std::span<const std::uint8_t> code);
std::uint16_t applicationType(std::span<const std::uint8_t> code);
std::uint16_t storedChecksum(std::span<const std::uint8_t> code);
// Writes the checksum marker at 0x1008, then csum16 over the first `count` bytes
// (marker included) at 0x100B, low byte first. Returns that checksum.
std::uint16_t addChecksum(std::span<std::uint8_t> code, std::size_t count);

// Flash layout of an old-style image, which does not state it: looked up by
// hardware type in the one hardware table the link uses too. Flash type is then 1.
using OldStyleLayout = HardwareType;
inline std::optional<OldStyleLayout> oldStyleLayout(std::uint32_t hardwareType) { return findHardwareType(hardwareType); }

// Index of the last byte that is not 0xFF among the first `size` bytes; -1 if none.
std::int64_t lastNonFF(std::span<const std::uint8_t> code, std::size_t size);

// "2.1.14": the three version bytes in decimal, most significant first.
std::string versionText(std::uint32_t version);

}  // namespace info

// What handleFwBuffer and the creation commands need from the main window: the
// transcript, the operator's options, the "From file" labels and message boxes.
struct ImageFileContext {
    Transcript& transcript;
    const SessionOptions& options;
    IdentityColumn& fromFile;
    MessageBoxes& boxes;
};

// Takes versions, types, flash layout and checksum out of a freshly loaded code
// buffer, shows them in the "From file" labels and checks them. With the "Add
// checksum" option on, an image without a stored checksum gets one in memory.
// Returns true on error (the run must stop), false when the image is accepted.
bool handleFwBuffer(const ImageFileContext& context, FirmwareImage& image);

}  // namespace tarrock
