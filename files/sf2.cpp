/*
 * Reads and verifies SF2 multi files. ReadSf2File resets the result and calls readFile, which
 * checks the file header's identifier, version, header size and block count, unscrambles the
 * header's tail, checks the file-name and header CRCs, and then reads each block in file order
 * with readBlock, which checks a block header and its data the same way. Sf2Crc16, driven by a
 * table built at compile time, computes every checksum, and the accessors decode header fields.
 * The first failure ends the read, and ReadSf2File then clears the blocks.
 */
#include "files/sf2.h"

#include <algorithm>
#include <filesystem>

#include "base/transcript.h"
#include "link/scrambler.h"

namespace tarrock {

namespace {

// Compared with the first four bytes of the file header.
constexpr std::array<std::uint8_t, 4> kFileId = {0x63, 0x10, 0x27, 0x50};
// Compared with the first four bytes of each block header.
constexpr std::array<std::uint8_t, 4> kBlockId = {0x67, 0x11, 0x13, 0x39};
// A version byte (offset 4) above this is refused.
constexpr std::uint8_t kMaxSf2Version = 1;
constexpr std::size_t kTextSize = 48;

// File header offsets.
constexpr std::size_t kFileScrambledFrom = 15;
// Lies inside the scrambled part, so the stored name checksum can be read only after unscrambling.
constexpr std::size_t kFileNameCrc = 15;
constexpr std::size_t kFileHeaderCrc = 17;
// Block header offsets.
constexpr std::size_t kBlockScrambledFrom = 14;
// Both block checksums lie past kBlockScrambledFrom and are compared only after unscrambling.
constexpr std::size_t kBlockDataCrc = 26;
constexpr std::size_t kBlockHeaderCrc = 28;

// Table of the register change caused by the high byte leaving the register while
// eight bits are shifted in: the usual byte-wise form of the bit-serial CRC.
constexpr std::array<std::uint16_t, 256> makeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned high = 0; high < 256; ++high) {
        unsigned reg = high << 8;
        // unsigned keeps bits above 15, but only bit 15 is tested and the cast below drops the
        // rest: high 1 reaches 0x8000 after seven shifts, and the eighth gives 0x10000 ^ 0x1021,
        // stored as 0x1021.
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1;
        table[high] = static_cast<std::uint16_t>(reg);
    }
    return table;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = makeCrcTable();

// size is at most 4, so the value fits in 32 bits.
std::uint32_t bigEndian(const std::uint8_t* p, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | p[i];
    return value;
}

std::string dotted(const std::uint8_t* p, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += '.';
        text += std::to_string(p[i]);
    }
    return text;
}

// A NUL-padded text field: never read past its end, NUL or not.
std::string fixedText(const std::uint8_t* p) {
    const std::uint8_t* end = std::find(p, p + kTextSize, 0);
    return std::string(p, end);
}

bool readExactly(std::istream& in, std::uint8_t* dest, std::size_t count) {
    in.read(reinterpret_cast<char*>(dest), static_cast<std::streamsize>(count));
    // A short read at end of file returns false, so a truncated file is reported instead of being
    // read with stale bytes.
    return static_cast<std::size_t>(in.gcount()) == count;
}

// CRC over a header without its two checksum bytes at `skip`.
std::uint16_t headerCrc(const Sf2Header& header, std::size_t skip) {
    // CRC over the bytes before the checksum, continued over the bytes after it: for offset 28,
    // bytes 0-27 and then 30-127.
    const std::span<const std::uint8_t> all(header);
    return Sf2Crc16(all.subspan(skip + 2), Sf2Crc16(all.first(skip)));
}

std::string blockTag(std::size_t i) { return "Block[" + std::to_string(i) + "]"; }

// Reads, unscrambles and verifies block `i`; false after writing the reason.
bool readBlock(Transcript& t, std::istream& in, std::size_t i, Sf2Block& block) {
    const std::string index = std::to_string(i);
    t.write(2, "");
    if (!readExactly(in, block.header.data(), kSf2HeaderSize)) {
        t.write(0, "Error: Could not read block header[" + index + "]");
        return false;
    }
    const Sf2Header& h = block.header;
    if (!std::equal(kBlockId.begin(), kBlockId.end(), h.begin())) {
        t.write(0, "Error: SF2 block header[" + index + "] identifier is not valid. SF2 file is corrupt!");
        return false;
    }
    if (h[4] > kMaxSf2Version) {
        t.write(0, "Error: " + blockTag(i) + " contains unsupported SF2-version: " + std::to_string(h[4]));
        return false;
    }
    // Header size field, bytes 6-7, must equal the 128 this reader uses.
    if (const std::uint32_t size = bigEndian(&h[6], 2); size != kSf2HeaderSize) {
        t.write(0, "Error: File contains unsupported block header size: " + std::to_string(size));
        return false;
    }
    const std::uint32_t dataSize = bigEndian(&h[8], 4);
    t.write(2, blockTag(i) + " data size is: " + std::to_string(dataSize));
    if (dataSize > kSf2MaxBlockData) {
        t.write(0, "Error: " + blockTag(i) + " blocksize (" + std::to_string(dataSize) +
                       ") exceeds maximum block buffer capacity of " + std::to_string(kSf2MaxBlockData));
        return false;
    }
    // Filled to full capacity before the read, so bytes past dataSize are 0xFF.
    block.data.assign(kSf2MaxBlockData, 0xFF);
    if (!readExactly(in, block.data.data(), dataSize)) {
        t.write(0, "Error: Could not read SF2 data block[" + index + "]");
        return false;
    }

    const std::uint8_t mode = h[12];
    // Mode and seed come from bytes 5, 12 and 13, all before kBlockScrambledFrom, so they are read
    // as stored.
    const std::uint8_t seed = h[5] ^ h[13];
    t.write(3, "Decrypting block header and data block, encryption mode:" + std::to_string(mode));
    // Header and data are unscrambled before any checksum test, because the checksums are stored
    // in the scrambled part and cover the unscrambled bytes.
    ScrambleBytes(mode, seed, std::span(block.header).subspan(kBlockScrambledFrom));
    const std::span<std::uint8_t> data(block.data.data(), dataSize);
    ScrambleBytes(mode, seed, data);

    if (bigEndian(&h[kBlockHeaderCrc], 2) != headerCrc(h, kBlockHeaderCrc)) {
        t.write(0, "Error: Incorrect SF2 block[" + index + "] header checksum. SF2 file is corrupt!");
        return false;
    }
    if (bigEndian(&h[kBlockDataCrc], 2) != Sf2Crc16(data)) {
        t.write(0, "Error: Incorrect SF2 data block[" + index + "] checksum. SF2 file is corrupt!");
        return false;
    }
    // Set only once both checksums have passed.
    block.dataSize = dataSize;
    t.write(2, blockTag(i) + " ID is: " + block.idText());
    t.write(2, blockTag(i) + " version is: " + block.versionText());
    t.write(2, blockTag(i) + " loadtype is: " + std::to_string(block.loadType()));
    t.write(2, blockTag(i) + " block type is: " + std::to_string(block.blockType()));
    t.write(2, blockTag(i) + " descriptive text is: '" + block.description() + "'");
    return true;
}

bool readFile(Transcript& t, std::istream& in, const std::string& fileName, Sf2File& file) {
    Sf2Header& h = file.header;
    if (!readExactly(in, h.data(), kSf2HeaderSize)) {
        t.write(0, "Error: Could not read SF2 file header!");
        return false;
    }
    if (!std::equal(kFileId.begin(), kFileId.end(), h.begin())) {
        t.write(0, "Error: SF2 file header identifier is not valid. SF2 file is corrupt!");
        return false;
    }
    if (h[4] > kMaxSf2Version) {
        t.write(0, "Error: File contains unsupported SF2-version: " + std::to_string(h[4]));
        return false;
    }
    if (const std::uint32_t size = bigEndian(&h[6], 2); size != kSf2HeaderSize) {
        t.write(0, "Error: File contains unsupported file header size: " + std::to_string(size));
        return false;
    }
    // Block count from bytes 8-9; a count of 0 reads no blocks and succeeds.
    const std::uint32_t count = bigEndian(&h[8], 2);
    if (count > kSf2MaxBlocks) {
        t.write(0, "Error: File contains more blocks than buffer can handle: " + std::to_string(count));
        return false;
    }

    const std::uint8_t mode = h[10];
    t.write(3, "Decrypting file header, encryption mode:" + std::to_string(mode));
    // Same scheme as a block, with mode at byte 10, seed from bytes 5 and 14, and unscrambling
    // from byte 15.
    ScrambleBytes(mode, h[5] ^ h[14], std::span(h).subspan(kFileScrambledFrom));

    // Only the last path component is checked: "dir/unit.sf2" is checked as "unit.sf2".
    const std::string baseName = std::filesystem::path(fileName).filename().string();
    const std::span<const std::uint8_t> nameBytes(reinterpret_cast<const std::uint8_t*>(baseName.data()),
                                                  baseName.size());
    if (bigEndian(&h[kFileNameCrc], 2) != Sf2Crc16(nameBytes)) {
        t.write(0, "Error: SF2 file name checksum incorrect. File name change is not permitted!");
        return false;
    }
    if (bigEndian(&h[kFileHeaderCrc], 2) != headerCrc(h, kFileHeaderCrc)) {
        t.write(0, "Error: Incorrect SF2 header checksum, SF2 file is corrupt.");
        return false;
    }
    t.write(2, "SF2 file version is: " + file.versionText());
    t.write(2, "SF2 file descriptive text is: '" + file.description() + "'");
    t.write(2, "SF2 file data block count: " + std::to_string(count));

    // After a failed block, the earlier blocks stay here until ReadSf2File clears them.
    file.blocks.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        if (!readBlock(t, in, i, file.blocks[i])) return false;
    return true;
}

}  // namespace

std::uint16_t Sf2Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    // Shifts the byte into the low end and XORs in the table entry for the high byte that leaves:
    // crc 0x0100 with byte 0x00 gives 0x10000 ^ 0x1021, kept as 0x1021.
    for (const std::uint8_t b : bytes) crc = static_cast<std::uint16_t>((crc << 8 | b) ^ kCrcTable[crc >> 8]);
    return crc;
}

std::string Sf2Block::idText() const { return dotted(&header[14], 4); }
std::string Sf2Block::versionText() const { return dotted(&header[18], 3); }
std::uint32_t Sf2Block::subVersion() const { return bigEndian(&header[21], 3); }
std::string Sf2Block::description() const { return fixedText(&header[30]); }

std::string Sf2File::versionText() const { return dotted(&header[11], 3); }
std::string Sf2File::description() const { return fixedText(&header[19]); }

bool ReadSf2File(Transcript& transcript, std::istream& in, const std::string& fileName, Sf2File& file) {
    // Reset first, so a failed read never leaves a count from an earlier file.
    file.blockCount = 0;
    file.blocks.clear();
    transcript.write(1, "Reading .sf2 Multi File:" + fileName);
    if (!readFile(transcript, in, fileName, file)) {
        file.blocks.clear();
        return false;
    }
    // Set only after every block has been verified, which makes a nonzero count a sign of a
    // complete read.
    file.blockCount = static_cast<std::uint32_t>(file.blocks.size());
    return true;
}

}  // namespace tarrock
