/*
 * Builds test firmware images and the files that carry them. The put helpers write information
 * blocks at fixed offsets (new style at 0xD8, old style at 0x190, application at 0x1000), with
 * 24-bit values big-endian and 16-bit values little-endian. intelHexText and sRecordText turn an
 * image into records through intelRecord and sRecord, skipping chunks that are all 0xFF. sfdFile
 * builds a header and XOR-scrambled code. linesWithLevels reruns an operation at every transcript
 * level to find the lowest level of each line.
 */
#include "tests/files/fixtures.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "base/format.h"
#include "link/scrambler.h"
#include "tests/platform/test_platform.h"

namespace tarrock::test {

Bytes blankImage() { return Bytes(kCodeBufferSize, 0xFF); }

namespace {

// Copies the marker bytes in order, starting at offset at.
void putMarker(Bytes& image, std::uint32_t at, std::initializer_list<std::uint8_t> marker) {
    std::copy(marker.begin(), marker.end(), image.begin() + at);
}
// Big-endian 24 bits: 0x02010E is written as 02 01 0E.
void putBe24(Bytes& image, std::uint32_t at, std::uint32_t v) {
    image[at] = static_cast<std::uint8_t>(v >> 16), image[at + 1] = static_cast<std::uint8_t>(v >> 8);
    image[at + 2] = static_cast<std::uint8_t>(v);
}
// Little-endian 16 bits: 0x0401 is written as 01 04.
void putLe16(Bytes& image, std::uint32_t at, std::uint16_t v) {
    image[at] = static_cast<std::uint8_t>(v), image[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::uint8_t b : bytes) out += hexDigits(b, 2);
    return out;
}

bool allFF(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

}  // namespace

void putNewStyleInfo(Bytes& image, const NewStyle& info) {
    putMarker(image, 0xD8, {0x63, 0x10, 0x27, 0x77});
    image[0xDC] = info.blockVersion;
    putBe24(image, 0xDD, info.biosVersion);
    putLe16(image, 0xE0, info.biosType);
    putLe16(image, 0xE2, info.hardwareType);
    image[0xE4] = info.protocolVersion;
    image[0xE5] = info.flashType;
    image[0xE6] = info.sectorsPerBlock;
    // The sector count is stored high byte first, unlike the 16-bit fields above.
    image[0xE7] = static_cast<std::uint8_t>(info.maxFlashSectors >> 8);
    image[0xE8] = static_cast<std::uint8_t>(info.maxFlashSectors);
}

void putOldStyleInfo(Bytes& image, const OldStyle& info) {
    putMarker(image, 0x190, {0x67, 0x11, 0x13});
    putBe24(image, 0x193, info.biosVersion);
    putLe16(image, 0x196, info.biosType);
    // Leaving this second marker out gives an old-style block without hardware information.
    if (info.hardwareMarker) putMarker(image, 0x198, {0x67, 0x11, 0x13});
    putLe16(image, 0x19E, info.hardwareType);
    image[0x1A0] = info.protocolVersion;
}

void putApplicationInfo(Bytes& image, std::uint32_t version, std::uint16_t type) {
    putMarker(image, 0x1000, {0x67, 0x11, 0x13});
    putBe24(image, 0x1003, version);
    putLe16(image, 0x1006, type);
}

void putPattern(Bytes& image, std::uint32_t begin, std::uint32_t end, std::uint8_t salt) {
    // Values stay below 251, so the pattern never writes 0xFF and every patterned byte counts as
    // data.
    for (std::uint32_t i = begin; i < end; ++i) image[i] = static_cast<std::uint8_t>((i * 31 + (i >> 8) + salt) % 251);
}

std::string intelRecord(std::uint8_t type, std::uint16_t offset, std::span<const std::uint8_t> data) {
    // Layout: byte count, 16-bit offset high byte first, record type, then data and checksum.
    Bytes record = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
                    static_cast<std::uint8_t>(offset), type};
    record.insert(record.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (std::uint8_t b : record) sum = static_cast<std::uint8_t>(sum + b);
    // The two's complement of the byte sum, so all record bytes including it add to 0 modulo 256.
    record.push_back(static_cast<std::uint8_t>(-sum));
    return ":" + hexBytes(record);
}

std::string sRecord(int type, std::uint32_t address, std::span<const std::uint8_t> data) {
    // Types not listed, such as 0, 1, 5 and 9, use 2 address bytes.
    const int addressBytes = (type == 2 || type == 8) ? 3 : (type == 3 || type == 7) ? 4 : 2;
    // The count covers address, data and checksum; for example, an S1 record with 16 data bytes
    // gives 2 + 16 + 1 = 19.
    Bytes record = {static_cast<std::uint8_t>(addressBytes + data.size() + 1)};
    for (int i = addressBytes - 1; i >= 0; --i) record.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
    record.insert(record.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (std::uint8_t b : record) sum = static_cast<std::uint8_t>(sum + b);
    // S-records use the one's complement of the byte sum.
    record.push_back(static_cast<std::uint8_t>(~sum));
    return "S" + std::to_string(type) + hexBytes(record);
}

std::string intelHexText(std::span<const std::uint8_t> image, std::uint32_t end) {
    std::string text;
    std::uint32_t upper = 0;
    for (std::uint32_t at = 0; at < end; at += 16) {
        // The last chunk is shorter when end is not a multiple of 16.
        const auto chunk = image.subspan(at, std::min<std::uint32_t>(16, end - at));
        if (allFF(chunk)) continue;
        // A type 04 record is written whenever the upper 16 address bits change; addresses below
        // 0x10000 need none because upper starts at 0.
        if (at >> 16 != upper) {
            upper = at >> 16;
            const std::uint8_t base[] = {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)};
            text += intelRecord(0x04, 0, base) + "\n";
        }
        text += intelRecord(0x00, static_cast<std::uint16_t>(at), chunk) + "\n";
    }
    // The type 01 end-of-file record closes the text.
    return text + intelRecord(0x01, 0, {}) + "\n";
}

std::string sRecordText(std::span<const std::uint8_t> image, int dataType, std::uint32_t end) {
    // The text opens with an S0 header record whose data is "test".
    std::string text = sRecord(0, 0, Bytes{'t', 'e', 's', 't'}) + "\n";
    for (std::uint32_t at = 0; at < end; at += 16) {
        const auto chunk = image.subspan(at, std::min<std::uint32_t>(16, end - at));
        if (!allFF(chunk)) text += sRecord(dataType, at, chunk) + "\n";
    }
    // S1 data is closed by S9 and any other data type by S8.
    return text + sRecord(dataType == 1 ? 9 : 8, 0, {}) + "\n";
}

Bytes sfdFile(std::span<const std::uint8_t> image, std::uint32_t codeSize, std::uint8_t seed,
              std::uint16_t headerType, std::uint16_t headerVersion) {
    Bytes file = {static_cast<std::uint8_t>(headerType >> 8), static_cast<std::uint8_t>(headerType),
                  static_cast<std::uint8_t>(headerVersion >> 8), static_cast<std::uint8_t>(headerVersion)};
    // Bytes 4-15 get the filler 0x44-0x4F; byte 15 is then set so that byte 15 XOR byte 8 yields
    // the seed.
    for (int i = 4; i < 16; ++i) file.push_back(static_cast<std::uint8_t>(0x40 + i));
    file[15] = static_cast<std::uint8_t>(file[8] ^ seed);
    std::uint8_t k = seed;
    for (std::uint32_t at = 0; at < codeSize; ++at) {
        file.push_back(image[at] ^ k);
        // The key starts at seed and advances to NextKeyByte(3, k) plus the address modulo 16,
        // wrapped to 8 bits.
        k = static_cast<std::uint8_t>(NextKeyByte(3, k) + at % 16);
    }
    return file;
}

TempDir::TempDir() : path_(makeTemporaryDirectory("tarrock-files")) {}

TempDir::~TempDir() {
    std::error_code ignored;
    // Removal errors are ignored, so the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, std::string_view contents) {
    // The explicit length keeps zero bytes in the contents.
    std::ofstream(path, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> contents) {
    writeFile(path, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long firstDifference(const Bytes& a, const Bytes& b) {
    // The four-iterator form stops at the shorter range, so images of different length differ at
    // the shorter one's size.
    const auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    // -1 only when both ranges ran out together, that is, equal length and equal content.
    return pa == a.end() && pb == b.end() ? -1 : static_cast<long>(pa - a.begin());
}

std::vector<Line> linesWithLevels(const std::function<void(Transcript&)>& operation) {
    std::vector<std::vector<std::string>> shown;
    for (std::uint8_t level = 0; level <= 4; ++level) {
        // A fresh transcript per level keeps lines from earlier runs out.
        TranscriptLines memo(level);
        operation(memo.transcript);
        shown.push_back(memo.lines);
    }
    std::vector<Line> result;
    for (const std::string& text : shown[4]) result.push_back({4, text});
    // A lower level shows a subsequence of the full list; match it greedily.
    for (int level = 3; level >= 0; --level) {
        // Each lower level overwrites the lines it matches, so if level 4 shows A, B, C, level 3
        // shows A, C and level 1 shows A, the result is A:1, B:4, C:3.
        std::size_t j = 0;
        for (Line& line : result)
            if (j < shown[level].size() && shown[level][j] == line.text) {
                line.level = level;
                ++j;
            }
    }
    return result;
}

}  // namespace tarrock::test
