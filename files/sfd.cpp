#include "files/sfd.h"

#include <algorithm>
#include <array>
#include <cstring>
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

// The key stream of one block for each key the block starts with, and the key of
// the block after it, worked out once. The generator steps once per byte, each step
// waiting for the one before: a block at a time, a 512 KB image is unscrambled in a
// sixteenth of the dependent steps.
struct BlockKeys {
    std::array<std::uint8_t, kBlockSize> stream;
    std::uint8_t next;
};

const std::array<BlockKeys, 256>& sfdBlockKeys() {
    static const std::array<BlockKeys, 256> table = [] {
        std::array<BlockKeys, 256> blocks{};
        for (unsigned first = 0; first < blocks.size(); ++first) {
            std::uint8_t key = static_cast<std::uint8_t>(first);
            for (std::size_t at = 0; at < kBlockSize; ++at) {
                blocks[first].stream[at] = key;
                key = static_cast<std::uint8_t>(NextKeyByte(kSfdKeyNumber, key) + at);
            }
            blocks[first].next = key;
        }
        return blocks;
    }();
    return table;
}

// XORs the block at `bytes` with `stream` as two machine words: byte by byte, a
// build with AddressSanitizer spent most of an SFD file's reading here.
void xorBlock(std::uint8_t* bytes, const std::array<std::uint8_t, kBlockSize>& stream) {
    std::uint64_t data[2], keys[2];
    std::memcpy(data, bytes, kBlockSize);
    std::memcpy(keys, stream.data(), kBlockSize);
    data[0] ^= keys[0];
    data[1] ^= keys[1];
    std::memcpy(bytes, data, kBlockSize);
}

// Reads `into` from `file` and unscrambles it, going on with the key stream at `key`.
// A short file leaves its whole blocks unscrambled and the rest of `into` erased.
bool readScrambled(std::istream& file, std::span<std::uint8_t> into, std::uint8_t& key) {
    file.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
    const std::size_t whole = static_cast<std::size_t>(file.gcount()) / kBlockSize * kBlockSize;
    key = ScrambleSfdData(into.first(whole), key);
    std::fill(into.begin() + static_cast<std::ptrdiff_t>(whole), into.end(), std::uint8_t{0xFF});
    return whole == into.size();
}

}  // namespace

std::uint8_t ScrambleSfdData(std::span<std::uint8_t> data, std::uint8_t key) {
    const std::array<BlockKeys, 256>& blocks = sfdBlockKeys();
    std::uint8_t* bytes = data.data();
    std::size_t left = data.size();
    for (; left >= kBlockSize; bytes += kBlockSize, left -= kBlockSize) {
        const BlockKeys& block = blocks[key];
        xorBlock(bytes, block.stream);
        key = block.next;
    }
    // A last part block: the stream goes on from the key of its first missing byte.
    const BlockKeys& tail = blocks[key];
    for (std::size_t at = 0; at < left; ++at) bytes[at] ^= tail.stream[at];
    return left == 0 ? key : tail.stream[left];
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

    // The information blocks come first and tell how long the rest is.
    std::uint8_t key = dataKey(header);
    const std::span<std::uint8_t> code(image.code);
    const std::span<std::uint8_t> head = code.first(kSizingBlock + kBlockSize);
    if (!readScrambled(file, head, key)) {
        transcript.write(0, "Error when reading binary input file.");
        return true;
    }
    const auto codeSize = sfdCodeSize(transcript, image);
    if (!codeSize) return true;
    transcript.write(3, "read_sfd(): Using maximum code buffer size: " + hex(*codeSize, 8));
    if (*codeSize > code.size()) {
        transcript.write(0, "Error, adress exceeds buffer space when reading binary input file.");
        return true;
    }
    if (*codeSize > head.size() && !readScrambled(file, code.subspan(head.size(), *codeSize - head.size()), key)) {
        transcript.write(0, "Error when reading binary input file.");
        return true;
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
