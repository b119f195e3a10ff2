#include "files/sfd.h"

#include <algorithm>
#include <array>
#include <optional>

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

constexpr std::uint8_t kSfdKeyNumber = 3;
constexpr std::size_t kBlockSize = 16;
// Once this block is in, the information blocks (up to 0x1AF) are present.
constexpr std::uint32_t kSizingBlock = 0x1A0;

// The firmware files an SFD file can be made from.
constexpr std::array<std::string_view, 4> kSources = {".hex", ".s19", ".s28", ".bnk"};

using SfdHeader = std::array<std::uint8_t, kSfdHeaderSize>;

std::uint8_t dataKey(const SfdHeader& header) { return header[15] ^ header[8]; }

// The number of image bytes an SFD file holds, from the image's information; the old
// style wins when both are present. nullopt after its message when it is refused.
std::optional<std::uint32_t> sfdCodeSize(Transcript& transcript, FirmwareImage& image) {
    if (info::hasOldStyleBiosInfo(image.code)) {
        const std::uint16_t hardwareType = info::readOldStyleInfo(image.code).hardwareType;
        const auto layout = info::oldStyleLayout(hardwareType);
        if (!layout) {
            image_messages::unsupportedHardware(transcript, nullptr, hardwareType);
            return std::nullopt;
        }
        return layout->maxFlashSectors * kFlashSectorSize;
    }
    if (info::hasNewStyleInfo(image.code)) {
        const info::NewStyleInfo block = info::readNewStyleInfo(image.code);
        if (block.blockVersion != 1) {
            image_messages::unsupportedType4Version(transcript, block.blockVersion);
            return std::nullopt;
        }
        image.maxFlashSectors = block.maxFlashSectors;
        transcript.write(3, "Max number of flash sectors from file: " + std::to_string(block.maxFlashSectors));
        if (image.maxCodeSize() > kCodeBufferSize) {
            image_messages::codeSizeTooLarge(transcript, "", image.maxCodeSize());
            return std::nullopt;
        }
        return image.maxCodeSize();
    }
    transcript.write(0, image_messages::kNoInfo);
    return std::nullopt;
}

// The key generator's step for every state, worked out once: a whole image is
// unscrambled byte by byte, and running the generator's rounds for each byte made
// reading a 512 KB file cost far more than reading it.
const std::array<std::uint8_t, 256>& sfdKeySteps() {
    static const std::array<std::uint8_t, 256> steps = [] {
        std::array<std::uint8_t, 256> table{};
        for (unsigned state = 0; state < table.size(); ++state)
            table[state] = NextKeyByte(kSfdKeyNumber, static_cast<std::uint8_t>(state));
        return table;
    }();
    return steps;
}

}  // namespace

std::uint8_t ScrambleSfdData(std::span<std::uint8_t> data, std::uint8_t key) {
    const std::uint8_t* step = sfdKeySteps().data();
    std::uint8_t* bytes = data.data();
    const std::size_t size = data.size();
    for (std::size_t at = 0; at < size; ++at) {
        bytes[at] ^= key;
        key = static_cast<std::uint8_t>(step[key] + at % kBlockSize);
    }
    return key;
}

bool read_sfd(Transcript& transcript, FirmwareImage& image, std::istream& file, const std::string& fileName) {
    transcript.write(1, "Reading SFD file:" + fileName);
    ClearFirmwareImage(image);

    SfdHeader header{};
    if (!file.read(reinterpret_cast<char*>(header.data()), header.size())) {
        transcript.write(0, "Error when reading input file header.");
        return true;
    }
    const unsigned type = header[0] << 8 | header[1], version = header[2] << 8 | header[3];
    if (type != 1) {
        transcript.write(0, "Error: unsupported SFD header type: " + std::to_string(type));
        return true;
    }
    if (version != 1) {
        transcript.write(0, "Error: unsupported SFD header version: " + std::to_string(version));
        return true;
    }

    std::uint8_t key = dataKey(header);
    std::uint32_t codeSize = kCodeBufferSize;
    for (std::uint32_t offset = 0; offset < codeSize; offset += kBlockSize) {
        std::array<std::uint8_t, kBlockSize> block{};
        if (!file.read(reinterpret_cast<char*>(block.data()), block.size())) {
            transcript.write(0, "Error when reading binary input file.");
            return true;
        }
        if (offset + kBlockSize > kCodeBufferSize) {
            transcript.write(0, "Error, adress exceeds buffer space when reading binary input file.");
            return true;
        }
        key = ScrambleSfdData(block, key);
        std::copy(block.begin(), block.end(), image.code.begin() + offset);
        if (offset == kSizingBlock) {
            const auto size = sfdCodeSize(transcript, image);
            if (!size) return true;
            codeSize = *size;
            transcript.write(3, "read_sfd(): Using maximum code buffer size: " + hex(codeSize, 8));
        }
    }
    return false;
}

bool CreateSFDFile(const ImageFileContext& c, FirmwareImage& image, const std::string& firmwareFile,
                   std::uint8_t seedCounter) {
    c.transcript.write(0, "");
    if (!image_creation::loadSource(c.transcript, image, firmwareFile, kSources,
                                    "Error: Incorrect file selected. Must be a hex, s19, s28 or bnk file!"))
        return false;

    std::uint32_t codeSize = 0;
    if (info::hasOldStyleBiosInfo(image.code)) {
        const info::OldStyleInfo old = info::readOldStyleInfo(image.code);
        c.fromFile.FBVer = info::versionText(old.biosVersion);
        c.fromFile.FBType = std::to_string(old.biosType);
        const auto layout = info::oldStyleLayout(old.hardwareType);
        if (!layout) {
            image_messages::unsupportedHardware(c.transcript, nullptr, old.hardwareType);
            return false;
        }
        codeSize = layout->maxFlashSectors * kFlashSectorSize;
        c.transcript.write(1, "Using maximum code buffer size: " + hex(codeSize, 8));
    } else if (info::hasNewStyleInfo(image.code)) {
        const info::NewStyleInfo block = info::readNewStyleInfo(image.code);
        if (block.blockVersion != 1) {
            image_messages::unsupportedType4Version(c.transcript, block.blockVersion);
            return false;
        }
        if (!image_messages::showNewStyleIdentity(c, block)) return false;
        image.flashSectorsPerBlock = block.sectorsPerBlock;
        c.transcript.write(1, "Flash type from file: " + std::to_string(block.flashType));
        c.transcript.write(1, "Flash sectors per block info from file: " + std::to_string(block.sectorsPerBlock));
        c.transcript.write(1, "Max number of flash sectors from file: " + std::to_string(block.maxFlashSectors));
        codeSize = block.maxFlashSectors * kFlashSectorSize;
        if (codeSize > kCodeBufferSize) {
            image_messages::codeSizeTooLarge(c.transcript, "", codeSize);
            return false;
        }
        c.transcript.write(1, "Using maximum code buffer size: " + std::to_string(codeSize));
    } else {
        c.fromFile.FBVer = c.fromFile.FBType = image_messages::kNotValid;
        c.transcript.write(0, image_messages::kNoInfo);
        return false;
    }

    if (info::hasStoredChecksum(image.code)) {
        c.transcript.write(1, "Checksum already stored in hex file.");
        const std::uint16_t stored = info::storedChecksum(image.code);
        c.fromFile.StoredCsum = hex(stored, 4);
        if (stored != csum16(image.code, codeSize)) {
            c.transcript.write(0, image_messages::kChecksumMismatch);
            c.transcript.write(0, "Hex/s19/s28/bnk file contents jeopardized!");
            return false;
        }
    } else {
        // An SFD file always carries a checksum, whatever the "Add checksum" option says.
        c.fromFile.StoredCsum = image_messages::kNotStored;
        c.transcript.write(1, "Adding checksum to SFD file.");
        info::addChecksum(image.code, codeSize);
    }
    c.fromFile.CalcCsum = hex(csum16(image.code, codeSize), 4);

    const std::string outputName = replaceExtension(lowerCaseFileName(firmwareFile), kSources, ".sfd");
    c.transcript.write(0, "Creating binary SFD file: " + outputName);

    SfdHeader header{};
    std::uint8_t k = NextKeyByte(kSfdKeyNumber, seedCounter);
    for (std::uint8_t& b : header) {
        b = k;
        k = NextKeyByte(kSfdKeyNumber, k);
    }
    header[0] = 0x00, header[1] = 0x01, header[2] = 0x00, header[3] = 0x01;

    const std::span<std::uint8_t> data(image.code.data(), codeSize);
    ScrambleSfdData(data, dataKey(header));
    return image_creation::writeFile(c.transcript, "SFD", outputName, header,
                                     "Error: Writing header to binary file failed!", data);
}

}  // namespace tarrock
