/*
 * Works on a firmware code buffer: filling it with 0xFF, computing the 16-bit checksum and reading
 * the information blocks. The has* tests compare marker bytes at the header's offsets; the readers
 * decode fields at fixed offsets, some big-endian and some little-endian, indexing the span
 * without bounds checks, so the span must reach those offsets. addChecksum writes the checksum
 * marker and then the sum, so the marker counts towards the sum and the stored bytes do not.
 */
#include "files/firmware_image.h"

#include <algorithm>
#include <array>

#include "base/format.h"

namespace tarrock {

// The whole-buffer loops below run over 512 KB for every loaded image and every
// simulated checksum request; they walk plain pointers and fill with a byte value so
// that unoptimised (sanitizer and fuzzing) builds do not pay calls per byte.

void ClearFirmwareImage(FirmwareImage& image) { std::fill(image.code.begin(), image.code.end(), std::uint8_t{0xFF}); }

std::uint16_t csum16(std::span<const std::uint8_t> data, std::size_t count) {
    count = std::min(count, data.size());
    const std::uint8_t* bytes = data.data();
    // 32 bits hold any sum of the 512 KB buffer: all 0xFF gives 133693440.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    // E.g. bytes summing to 0x12345 with 0x34 and 0x12 stored gives 0x12345 - 0x46 = 0x122FF,
    // returned as 0x22FF by the cast.
    if (data.size() > info::kStoredChecksum + 1) sum -= data[info::kStoredChecksum] + data[info::kStoredChecksum + 1];
    return static_cast<std::uint16_t>(sum);
}

namespace info {

namespace {

constexpr std::array<std::uint8_t, 4> kType4Marker = {0x63, 0x10, 0x27, 0x77};
constexpr std::array<std::uint8_t, 3> kInfoMarker = {0x67, 0x11, 0x13};
constexpr std::array<std::uint8_t, 3> kChecksumMarkerBytes = {0x63, 0x10, 0x27};

template <std::size_t N>
bool markerAt(std::span<const std::uint8_t> code, std::uint32_t offset, const std::array<std::uint8_t, N>& marker) {
    // The size check comes first so std::equal stays inside the span; a short buffer simply has no
    // marker.
    return code.size() >= offset + N && std::equal(marker.begin(), marker.end(), code.begin() + offset);
}

std::uint32_t be24(std::span<const std::uint8_t> code, std::uint32_t at) {
    // Most significant byte first: 02 01 0E gives 0x02010E, which versionText shows as 2.1.14.
    return std::uint32_t{code[at]} << 16 | std::uint32_t{code[at + 1]} << 8 | code[at + 2];
}
std::uint16_t be16(std::span<const std::uint8_t> code, std::uint32_t at) {
    return static_cast<std::uint16_t>(code[at] << 8 | code[at + 1]);
}
std::uint16_t le16(std::span<const std::uint8_t> code, std::uint32_t at) {
    // Low byte first: bytes FF 22 give 0x22FF.
    return static_cast<std::uint16_t>(code[at] | code[at + 1] << 8);
}

}  // namespace

bool hasNewStyleInfo(std::span<const std::uint8_t> code) { return markerAt(code, kNewStyleMarker, kType4Marker); }
bool hasOldStyleBiosInfo(std::span<const std::uint8_t> code) { return markerAt(code, kOldBiosMarker, kInfoMarker); }
bool hasOldStyleHardwareInfo(std::span<const std::uint8_t> code) {
    return markerAt(code, kOldHardwareMarker, kInfoMarker);
}
bool hasApplicationInfo(std::span<const std::uint8_t> code) { return markerAt(code, kApplicationMarker, kInfoMarker); }
bool hasStoredChecksum(std::span<const std::uint8_t> code) {
    return markerAt(code, kChecksumMarker, kChecksumMarkerBytes);
}

NewStyleInfo readNewStyleInfo(std::span<const std::uint8_t> code) {
    // The fields follow the 4-byte marker at 0xD8 from kNewStyleVersion on; only maxFlashSectors
    // is read big-endian.
    return NewStyleInfo{
        .blockVersion = code[0xDC],
        .biosVersion = be24(code, 0xDD),
        .biosType = le16(code, 0xE0),
        .hardwareType = le16(code, 0xE2),
        .protocolVersion = code[0xE4],
        .flashType = code[0xE5],
        .sectorsPerBlock = code[0xE6],
        .maxFlashSectors = be16(code, 0xE7),
    };
}

OldStyleInfo readOldStyleInfo(std::span<const std::uint8_t> code) {
    return OldStyleInfo{
        .biosVersion = be24(code, 0x193),
        .biosType = le16(code, 0x196),
        .hardwareType = le16(code, kOldHardwareType),
        .protocolVersion = code[0x1A0],
    };
}

std::uint32_t applicationVersion(std::span<const std::uint8_t> code) { return be24(code, 0x1003); }
std::uint16_t applicationType(std::span<const std::uint8_t> code) { return le16(code, 0x1006); }
std::uint16_t storedChecksum(std::span<const std::uint8_t> code) { return le16(code, kStoredChecksum); }

std::uint16_t addChecksum(std::span<std::uint8_t> code, std::size_t count) {
    // The marker goes in before summing so it is part of the checksum, while csum16 leaves out the
    // two stored bytes.
    std::copy(kChecksumMarkerBytes.begin(), kChecksumMarkerBytes.end(), code.begin() + kChecksumMarker);
    const std::uint16_t checksum = csum16(code, count);
    code[kStoredChecksum] = static_cast<std::uint8_t>(checksum);
    code[kStoredChecksum + 1] = static_cast<std::uint8_t>(checksum >> 8);
    return checksum;
}

std::int64_t lastNonFF(std::span<const std::uint8_t> code, std::size_t size) {
    size = std::min(size, code.size());
    const std::uint8_t* bytes = code.data();
    while (size > 0 && bytes[size - 1] == 0xFF) --size;
    // After the scan, size counts the bytes up to the last non-0xFF one; all 0xFF leaves 0 and
    // gives -1.
    return static_cast<std::int64_t>(size) - 1;
}

std::string versionText(std::uint32_t version) {
    return std::to_string(version >> 16 & 0xFF) + "." + std::to_string(version >> 8 & 0xFF) + "." +
           std::to_string(version & 0xFF);
}

}  // namespace info

}  // namespace tarrock
