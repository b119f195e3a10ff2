#pragma once
// SF2 multi files: several scrambled data blocks (firmware, config, tree files) for
// a family of units, each with target rules that say which units it is meant for.
// Headers and data are scrambled with the link's key stream and guarded by CRC-16
// checksums; the file also carries a checksum of its own name, so a renamed file is
// refused. All numbers in the file are big-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

namespace tarrock {

class Transcript;

inline constexpr std::size_t kSf2HeaderSize = 128;         // file header and block header
inline constexpr std::uint32_t kSf2MaxBlocks = 49;
inline constexpr std::uint32_t kSf2MaxBlockData = 0x20000;  // bytes of data per block
inline constexpr std::size_t kSf2RulesSize = 28;

using Sf2Header = std::array<std::uint8_t, kSf2HeaderSize>;
using Sf2Rules = std::span<const std::uint8_t, kSf2RulesSize>;

// Block types (block header byte 25).
enum : std::uint8_t { kSf2ConfigBlock = 1, kSf2FirmwareBlock = 2, kSf2TreeFileBlock = 3 };

// One block as read: the header with bytes 14-127 unscrambled, and the data.
struct Sf2Block {
    Sf2Header header{};
    // kSf2MaxBlockData bytes, unscrambled; 0xFF after dataSize.
    std::vector<std::uint8_t> data;
    std::uint32_t dataSize = 0;

    std::uint8_t loadType() const { return header[24]; }
    std::uint8_t blockType() const { return header[25]; }
    Sf2Rules rules() const { return Sf2Rules(header.data() + 78, kSf2RulesSize); }
    std::string idText() const;           // "a.b.c.d" from bytes 14-17
    std::string versionText() const;      // "a.b.c" from bytes 18-20
    std::uint32_t subVersion() const;     // bytes 21-23
    std::string description() const;      // bytes 30-77, up to the first NUL
};

// The parsed file: the header with bytes 15-127 unscrambled, and its blocks in file
// order. blockCount stays 0 until a file has been read and verified completely.
struct Sf2File {
    Sf2Header header{};
    std::vector<Sf2Block> blocks;
    std::uint32_t blockCount = 0;

    Sf2Rules rules() const { return Sf2Rules(header.data() + 67, kSf2RulesSize); }
    std::string versionText() const;   // "a.b.c" from bytes 11-13
    std::string description() const;   // bytes 19-66, up to the first NUL
    bool isVxIII() const { return header[95] != 0; }  // else VX-II
};

// The checksum of every SF2 field: a 16-bit shift register starting at `crc`, each
// data bit (MSB first) shifted in at bit 0, 0x1021 XORed in whenever a set bit 15
// falls out. No augmentation and no final XOR, so it can be continued over
// several ranges. Start with 0.
std::uint16_t Sf2Crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);

// Reads and verifies a multi file from `in`. `fileName` is the name as the operator
// gave it; the checksum covers only its last component, so the file may be moved
// but not renamed. Every failure is one level-0 "Error: ..." line; `file` then
// holds blockCount 0.
bool ReadSf2File(Transcript& transcript, std::istream& in, const std::string& fileName, Sf2File& file);

// What the target reports about itself, as the rules compare it.
struct Sf2Target {
    std::uint16_t hardwareType = 0;
    std::uint16_t softwareType = 0;
    std::uint32_t softwareVersion = 0;  // low 24 bits used: major, minor, build

    // Hardware type high, low; software type high, low; version high, middle, low.
    std::array<std::uint8_t, 7> bytes() const;
};

// Bits of the EvaluateTargetRules result: the criteria that failed.
enum : std::uint8_t { kRuleHardwareType = 0x01, kRuleSoftwareType = 0x02, kRuleSoftwareVersion = 0x04 };

// Checks a rule set against the target and writes every comparison at level 3.
// Returns the failed criteria; 0 is a match.
std::uint8_t EvaluateTargetRules(Transcript& transcript, Sf2Rules rules, const Sf2Target& target);

// The first block of `blockType` whose rules match the target, among the blocks of
// load type 2 or 3 unless `anyLoadType`; each comparison follows the level-3 line
// "Checking if SF2-block[i] (<what>) intended for target.". file.blockCount when
// there is none.
std::size_t FindSf2Block(Transcript& transcript, const Sf2File& file, const Sf2Target& target,
                         std::uint8_t blockType, bool anyLoadType, const char* what);

// Takes the configuration of the first config block meant for the target (load
// type 2 or 3): clears `configWriteImage` to 0xFF and copies the first half of the
// block's data to its start. tooLarge, after its level-0 line, when that half does
// not fit.
enum class Sf2ConfigLoad { loaded, notFound, tooLarge };
Sf2ConfigLoad LoadSf2Config(Transcript& transcript, const Sf2File& file, const Sf2Target& target,
                            std::span<std::uint8_t> configWriteImage);

// What SelectSf2Blocks looks for, and what it found.
enum : std::uint8_t {
    kSelectFirmware = 0x01,     // asked: firmware; found: firmware copied
    kSelectConfig = 0x02,       // asked: config; found: config copied
    kSelectTreeFile = 0x04,     // asked: a tree file meant for the target; found: a tree file
    kSelectAnyTreeFile = 0x08,  // asked: any tree file
    kSelectError = 0x80,        // result only: the run must stop
};

// Checks the whole file against the target, then takes the first matching block of
// each kind asked for in `what`: firmware into `codeBuffer` (cleared to 0xFF first),
// config into `configWriteImage` (cleared to 0xFF, the first half of the block's
// data copied from address 0). Returns the found bits or kSelectError.
std::uint8_t SelectSf2Blocks(Transcript& transcript, std::uint8_t what, const Sf2File& file,
                             const Sf2Target& target, std::span<std::uint8_t> codeBuffer,
                             std::span<std::uint8_t> configWriteImage);

}  // namespace tarrock
