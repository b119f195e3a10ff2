/*
 * Builds an SFB or SFL sector image from a HEX, S19 or banked HEX firmware file.
 * WriteSectorImageFile loads the source, takes the maximum code size from the old-style
 * information's hardware layout, stores a fresh 16-bit checksum, then computes a 32-bit sum and
 * the last used sector before scrambling the data sectors in place. sectorSeed gives each 128-byte
 * sector its own seed, and sectorZero builds the leading descriptive sector that
 * image_creation::writeFile puts ahead of the scrambled data.
 */
#include "files/sector_image.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <span>

#include "base/display.h"
#include "base/format.h"
#include "base/transcript.h"
#include "files/file_name.h"
#include "files/firmware_image.h"
#include "files/image_creation.h"
#include "files/image_messages.h"
#include "link/scrambler.h"

namespace tarrock {

namespace {

// The firmware files a sector image can be made from (S28 images do not fit it).
constexpr std::array<std::string_view, 3> kSources = {".hex", ".s19", ".bnk"};
// Scrambling mode handed to ScrambleBytes for every data sector; sector 0 records only the seed,
// not this mode.
constexpr std::uint8_t kQuickMode = 5;

using Sector = std::array<std::uint8_t, kSectorImageSectorSize>;

// Seed of the sector at image offset `offset`; a seed is never 0.
std::uint8_t sectorSeed(std::uint32_t offset, std::uint8_t initialSeed) {
    // Sector index plus initial seed, kept to 8 bits: offset 384 is sector index 3, and with
    // initial seed 253 the sum 256 wraps to 0, which the next line turns into 1.
    const auto seed = static_cast<std::uint8_t>(offset / kSectorImageSectorSize + initialSeed);
    return seed == 0 ? 1 : seed;
}

// lastDataSector goes into two bytes, so only its low 16 bits are kept; the caller has already
// refused values at or above kSectorImageSectorLimit, so nothing is cut.
Sector sectorZero(std::uint32_t lastDataSector, std::uint8_t initialSeed, std::uint32_t csum32,
                  std::uint16_t hardwareType, std::uint16_t biosType) {
    Sector s;
    s.fill(0xFF);
    const std::uint8_t fields[] = {
        0x98, 0x04, 0x12, 0x96,
        static_cast<std::uint8_t>(lastDataSector >> 8), static_cast<std::uint8_t>(lastDataSector),
        initialSeed,
        static_cast<std::uint8_t>(csum32 >> 24), static_cast<std::uint8_t>(csum32 >> 16),
        static_cast<std::uint8_t>(csum32 >> 8), static_cast<std::uint8_t>(csum32),
    };
    std::copy(std::begin(fields), std::end(fields), s.begin());
    s[32] = static_cast<std::uint8_t>(hardwareType), s[33] = static_cast<std::uint8_t>(hardwareType >> 8);
    s[34] = static_cast<std::uint8_t>(biosType), s[35] = static_cast<std::uint8_t>(biosType >> 8);
    return s;
}

}  // namespace

bool WriteSectorImageFile(const ImageFileContext& c, FirmwareImage& image, const std::string& firmwareFile,
                          SectorImageMode mode, std::uint8_t seedCounter) {
    const bool legacy = mode == SectorImageMode::Legacy;
    const std::string kind = legacy ? "SFL" : "SFB";
    Transcript& t = c.transcript;
    t.write(0, "");
    t.write(0, legacy ? "Creating legacy mode SFL file..." : "Creating standard mode SFB file...");
    if (!image_creation::loadSource(t, image, firmwareFile, kSources,
                                    "Error: Incorrect file selected. Must be a hex, s19 or bnk file!"))
        return false;

    // Without old-style information the "From file" labels show "Not valid" and the image is left
    // unchanged.
    if (!info::hasOldStyleBiosInfo(image.code)) {
        c.fromFile.FBVer = c.fromFile.FBType = image_messages::kNotValid;
        t.write(0, image_messages::kNoInfo);
        return false;
    }
    const info::OldStyleInfo old = info::readOldStyleInfo(image.code);
    c.fromFile.FBVer = info::versionText(old.biosVersion);
    c.fromFile.FBType = std::to_string(old.biosType);
    const auto layout = info::oldStyleLayout(old.hardwareType);
    // An unknown hardware type has no layout; nullptr means the transcript gets both lines and no
    // message box is shown.
    if (!layout) {
        image_messages::unsupportedHardware(t, nullptr, old.hardwareType);
        return false;
    }
    const std::uint32_t codeSize = layout->maxFlashSectors * kFlashSectorSize;
    t.write(0, "Using maximum code buffer size: " + hex(codeSize, 8));

    // The checksum is always recomputed, so a stale stored one is simply replaced.
    const std::uint32_t coveredSize = legacy ? codeSize - kSectorImageSectorSize : codeSize;
    if (info::hasStoredChecksum(image.code)) {
        t.write(0, "Checksum already stored in hex file, recalculating for consistency.");
        c.fromFile.StoredCsum = hex(info::storedChecksum(image.code), 4);
    } else {
        c.fromFile.StoredCsum = image_messages::kNotStored;
    }
    // The 32-bit sum below is taken after this call, so it covers the image with the new checksum
    // already in place.
    const std::uint16_t checksum = info::addChecksum(image.code, coveredSize);
    t.write(0, "Adding csum16: " + std::to_string(checksum) + " to " + kind + " file.");
    c.fromFile.CalcCsum = hex(checksum, 4);

    const std::int64_t lastCovered = info::lastNonFF(image.code, coveredSize);
    // A negative result means every covered byte is 0xFF; the transcript then shows 0.
    t.write(0, "Last non-FF byte in code buffer at adress: " + std::to_string(std::max<std::int64_t>(lastCovered, 0)));

    const std::span<const std::uint8_t> covered(image.code.data(), coveredSize);
    // Each byte adds its value plus one, so 0x00 bytes still count: the bytes FF 00 give 256 + 1 =
    // 257. The total wraps modulo 2^32.
    const std::uint32_t csum32 = std::accumulate(covered.begin(), covered.end(), std::uint32_t{0},
                                                 [](std::uint32_t sum, std::uint8_t b) { return sum + b + 1; });
    t.write(0, "Calculated csum32: " + std::to_string(csum32));

    // Sectors counted from 1; the file carries all but the image's last sector, and the
    // external flash holds sector numbers below kSectorImageSectorLimit.
    const std::int64_t lastByte = info::lastNonFF(image.code, codeSize);
    // Sectors count from 1: a last non-FF byte at 300 gives 300 / 128 + 1 = 3, the sector holding
    // bytes 256-383. An all-0xFF image gives 0.
    const std::uint32_t lastDataSector = lastByte < 0 ? 0 : static_cast<std::uint32_t>(lastByte / kSectorImageSectorSize + 1);
    // One sector fewer than the code size holds, because the image's last 128 bytes are never
    // written.
    const std::uint32_t dataSectors = (codeSize - kSectorImageSectorSize) / kSectorImageSectorSize;
    t.write(0, "Last data sector: " + std::to_string(lastDataSector));
    if (lastDataSector >= kSectorImageSectorLimit || lastDataSector > dataSectors) {
        t.write(0, "Error - File contains data beyond last available sector in the flash memory.");
        t.write(0, "File size must be reduced to be able to fit all data in the external flash.");
        return false;
    }

    t.write(0, "Encrypting firmware contents.");
    t.write(0, "Initial seed: " + std::to_string(seedCounter));
    // Scrambling works in place, which is why image.code stays scrambled after this function
    // returns, whether or not the write succeeds.
    const std::span<std::uint8_t> data(image.code.data(), dataSectors * kSectorImageSectorSize);
    for (std::uint32_t offset = 0; offset < data.size(); offset += kSectorImageSectorSize)
        ScrambleBytes(kQuickMode, sectorSeed(offset, seedCounter), data.subspan(offset, kSectorImageSectorSize));

    // Only the file name is lower-cased; the source extension is swapped for the output one.
    const std::string outputName =
        replaceExtension(lowerCaseFileName(firmwareFile), kSources, legacy ? ".sfl" : ".sfb");
    t.write(0, "Creating binary " + kind + " file: " + outputName);
    const Sector zero = sectorZero(lastDataSector, seedCounter, csum32, old.hardwareType, old.biosType);
    // Returns the result of writing sector 0 followed by all dataSectors scrambled sectors.
    return image_creation::writeFile(t, kind, outputName, zero, "Error: Writing sector 0 to binary file failed!",
                                     data);
}

}  // namespace tarrock
