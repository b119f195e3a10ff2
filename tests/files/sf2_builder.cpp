/*
 * Builds SF2 multi-file bytes for tests: a file header, then for each block in spec order a block
 * header followed by its data. Each header is zero-initialised and filled at fixed offsets with
 * big-endian numbers. It then gets a checksum over all its bytes except the checksum field itself,
 * and is scrambled from a fixed offset on with its mode and the XOR of its two seeds. Block data
 * is checksummed in clear and scrambled like its header.
 */
#include "tests/files/sf2_builder.h"

#include <algorithm>
#include <span>

#include "link/scrambler.h"

namespace tarrock::test {

namespace {

// Writes the most significant byte first and drops bits above size bytes, e.g. 0x0180 with size 2
// gives 0x01, 0x80.
void putBigEndian(std::uint8_t* p, std::uint32_t value, int size) {
    for (int i = size - 1; i >= 0; --i, value >>= 8) p[i] = static_cast<std::uint8_t>(value);
}

// Copies at most 48 bytes and adds no terminator; shorter text leaves the rest of the zeroed field
// as it was.
void putText(std::uint8_t* p, const std::string& text) {
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 48), p);
}

// Leaves out the two checksum bytes at skip by checksumming the bytes before them and continuing
// that value over the bytes after them.
std::uint16_t crcWithout(const Sf2Header& h, std::size_t skip) {
    const std::span<const std::uint8_t> all(h);
    return Sf2Crc16(all.subspan(skip + 2), Sf2Crc16(all.first(skip)));
}

std::string bytes(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

std::string buildBlock(const Sf2BlockSpec& spec) {
    Sf2Header h{};
    const std::uint8_t id[4] = {0x67, 0x11, 0x13, 0x39};
    std::copy_n(id, 4, h.begin());
    h[4] = 1;
    h[5] = spec.seed1;
    putBigEndian(&h[6], kSf2HeaderSize, 2);
    putBigEndian(&h[8], static_cast<std::uint32_t>(spec.data.size()), 4);
    h[12] = spec.mode;
    h[13] = spec.seed2;
    std::copy(spec.id.begin(), spec.id.end(), &h[14]);
    std::copy(spec.version.begin(), spec.version.end(), &h[18]);
    h[24] = spec.loadType;
    h[25] = spec.blockType;
    putBigEndian(&h[26], Sf2Crc16(spec.data), 2);
    putText(&h[30], spec.description);
    std::copy(spec.rules.begin(), spec.rules.end(), &h[78]);
    // Written last because it covers every other field, including the rules at 78, and computed
    // over clear bytes before any scrambling.
    putBigEndian(&h[28], crcWithout(h, 28), 2);

    // A copy, so the spec's data stays in clear.
    std::vector<std::uint8_t> data = spec.data;
    const std::uint8_t seed = spec.seed1 ^ spec.seed2;
    // Bytes 0 to 13 stay clear: identifier, version, seed1, sizes, mode and seed2.
    ScrambleBytes(spec.mode, seed, std::span(h).subspan(14));
    ScrambleBytes(spec.mode, seed, data);
    return bytes(h) + bytes(data);
}

}  // namespace

// Writes each pair as two consecutive bytes from offset at; e.g. three pairs at kVerRule1 (16)
// fill bytes 16 to 21. Returns the same array so calls can chain.
RuleBytes& setRule(RuleBytes& rules, RuleAt at, std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> pairs) {
    std::size_t i = at;
    for (const auto& [fdat, kind] : pairs) {
        rules[i++] = fdat;
        rules[i++] = kind;
    }
    return rules;
}

std::string BuildSf2(const Sf2Spec& spec) {
    Sf2Header h{};
    const std::uint8_t id[4] = {0x63, 0x10, 0x27, 0x50};
    std::copy_n(id, 4, h.begin());
    h[4] = 1;
    h[5] = spec.seed1;
    putBigEndian(&h[6], kSf2HeaderSize, 2);
    putBigEndian(&h[8], static_cast<std::uint32_t>(spec.blocks.size()), 2);
    h[10] = spec.mode;
    std::copy(spec.version.begin(), spec.version.end(), &h[11]);
    h[14] = spec.seed2;
    const auto* name = reinterpret_cast<const std::uint8_t*>(spec.fileName.data());
    putBigEndian(&h[15], Sf2Crc16(std::span(name, spec.fileName.size())), 2);
    putText(&h[19], spec.description);
    std::copy(spec.rules.begin(), spec.rules.end(), &h[67]);
    h[95] = spec.unitModel;
    // Must follow every other field, since the checksum covers unitModel at 95.
    putBigEndian(&h[17], crcWithout(h, 17), 2);
    // Starts at 15, so the name checksum is scrambled while identifier, mode and both seeds stay
    // clear.
    ScrambleBytes(spec.mode, spec.seed1 ^ spec.seed2, std::span(h).subspan(15));

    std::string file = bytes(h);
    for (const Sf2BlockSpec& block : spec.blocks) file += buildBlock(block);
    return file;
}

}  // namespace tarrock::test
