/*
 * Decodes Intel HEX or Motorola S-record text into a code buffer that the caller owns. start fills
 * the buffer with 0xFF, resets the counters and detects banking, readContents chooses the format
 * from the first character, and readRecords passes each line from LineSplitter to intelLine or
 * motorolaLine until an end record sets finished. Each handler checks its line in a fixed order
 * through a lambda that yields a Check; the first finding is reported with findingMessage and
 * stops the read. Data records go to storeData, which maps every byte with MapBankedAddress, and
 * finish then logs the totals.
 */
#include "files/hex_reader.h"

#include <algorithm>
#include <array>

#include "base/bounded_read.h"
#include "base/format.h"
#include "base/transcript.h"
#include "files/file_name.h"
#include "files/firmware_image.h"

namespace tarrock {

namespace {

// A longer line is split; its rest is read as the next line.
constexpr std::size_t kMaxLineLength = 520;

// Value of a hexadecimal digit, -1 for any other character.
constexpr std::array<std::int8_t, 256> kHexValue = [] {
    // Every entry starts at -1, so each of the 256 byte values has a defined lookup, and
    // decodeStrict relies on the sign.
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int c = 0; c < 10; ++c) t['0' + c] = static_cast<std::int8_t>(c);
    // Both letter cases map to 10 through 15, so 'c' and 'C' both give 12.
    for (int c = 0; c < 6; ++c) t['A' + c] = t['a' + c] = static_cast<std::int8_t>(10 + c);
    return t;
}();

// Character at `p`, NUL past the end of the line.
unsigned char charAt(std::string_view line, std::size_t p) {
    // A NUL past the end lets the unchecked readers look at short lines without going out of
    // range; digit(0) gives 0.
    return p < line.size() ? static_cast<unsigned char>(line[p]) : 0;
}

// Unchecked digit value: the low four bits, shifted for letters.
std::uint32_t digit(unsigned char c) { return (c > 0x40 ? c + 9 : c) & 0x0F; }

// Unchecked byte at `p`, for the fields that are read before the line is checked.
std::uint32_t byteAt(std::string_view line, std::size_t p) {
    // The first digit is the high nibble, so "3F" gives 0x3F.
    return digit(charAt(line, p)) << 4 | digit(charAt(line, p + 1));
}
// Big-endian: "1234" gives 0x1234, and word24At reads six characters, so "012345" gives 0x012345.
std::uint32_t word16At(std::string_view line, std::size_t p) { return byteAt(line, p) << 8 | byteAt(line, p + 2); }
std::uint32_t word24At(std::string_view line, std::size_t p) { return word16At(line, p) << 8 | byteAt(line, p + 4); }

// The bytes of a record as decoded from its hex pairs, zero past the line's end (as
// the unchecked fields read NUL there). A line holds at most 260 characters' worth.
using RecordBytes = std::array<std::uint8_t, kMaxLineLength / 2 + 2>;

// Decodes the pairs from `first` to the end of the line into `out` (pair i into
// out[i]); false when a character is not a hex digit.
bool decodeStrict(std::string_view line, std::size_t first, RecordBytes& out) {
    // OR-ing in a -1 makes bad negative for good, so a single test at the end covers every pair;
    // an unpaired last character is not decoded.
    int bad = 0;
    std::size_t i = 0;
    for (std::size_t p = first; p + 1 < line.size(); p += 2, ++i) {
        const int high = kHexValue[static_cast<unsigned char>(line[p])];
        const int low = kHexValue[static_cast<unsigned char>(line[p + 1])];
        bad |= high | low;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bad >= 0;
}

// What a line check found; the first finding wins.
enum class Finding { None, BadLength, NotHex, BadChecksum, Outside };

struct Check {
    Finding finding = Finding::None;
    std::uint32_t address = 0;  // for Outside
};

// The four texts of a format's line findings.
struct FindingTexts {
    // The line number goes between notHexBefore and notHexAfter.
    std::string_view badLength, badChecksum, notHexBefore, notHexAfter, outside;
};

constexpr FindingTexts kIntelTexts = {"Bad length or contents of Intelhex line: ", "Bad CRC for Intelhex line: ",
                                      "Intelhex line ", " contains non-hex digits.",
                                      " is outside valid adress area on Intelhex line: "};
constexpr FindingTexts kMotorolaTexts = {"Bad length or contents of S-record linex: ", "Bad CRC for S-record line: ",
                                         "S-record line ", " contains non-hex digits.",
                                         " is outside valid adress area on S-record line: "};

std::string findingMessage(const FindingTexts& t, const Check& check, std::uint32_t lineNumber) {
    const std::string n = std::to_string(lineNumber);
    switch (check.finding) {
        case Finding::BadLength: return std::string(t.badLength) + n + ".";
        case Finding::BadChecksum: return std::string(t.badChecksum) + n + ".";
        case Finding::NotHex: return std::string(t.notHexBefore) + n + std::string(t.notHexAfter);
        case Finding::Outside: return "Adress " + hex(check.address, 8) + std::string(t.outside) + n + ".";
        case Finding::None: break;
    }
    return {};
}

// Reads lines as a text-mode stream would deliver them: a CR LF pair is one line
// end, and no line is longer than kMaxLineLength characters (line end included).
class LineSplitter {
public:
    explicit LineSplitter(std::string_view text) : text_(text) {}

    // The next line without its line end; false at the end of the text.
    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        const std::string_view rest = text_.substr(pos_);
        const std::size_t lf = rest.find('\n');
        std::string_view content = rest.substr(0, lf);
        std::size_t consumed = lf == std::string_view::npos ? rest.size() : lf + 1;
        // A CR is dropped only directly before an LF, so a CR at the very end of text with no LF
        // stays in the line.
        if (lf != std::string_view::npos && !content.empty() && content.back() == '\r') content.remove_suffix(1);
        // The line end counts as one character, as a text-mode read delivers it, so ten characters
        // plus CR LF count as 11.
        const std::size_t delivered = content.size() + (lf == std::string_view::npos ? 0 : 1);
        if (delivered > kMaxLineLength) {
            // A 600-character line yields its first 520 characters now and the other 80 on the
            // next call. Exactly 520 characters before an LF also splits, leaving an empty line
            // that readRecords skips.
            content = content.substr(0, kMaxLineLength);
            consumed = kMaxLineLength;
        }
        pos_ += consumed;
        line = content;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Far more than a 512 KB image ever takes as text, even in one-byte records.
constexpr std::uintmax_t kMaxFirmwareTextSize = 64 << 20;

}  // namespace

std::uint32_t HexReader::MapBankedAddress(std::uint32_t address) const {
    // Example: banked, 0x24010 is bank 2 with offset 0x0010, stored at 0x8000 + 2 * 0x4000 + 0x10
    // = 0x10010. Addresses below 0x8000, such as 0x7FFF, are unchanged.
    if (!banked_ || address < 0x8000) return address;
    return 0x8000 + (address >> 16) * 0x4000 + (address & 0x3FFF);
}

void HexReader::start(std::span<std::uint8_t> buffer, const std::string& fileName) {
    // buffer_ refers to the caller's memory, and the reader keeps it only for this read.
    buffer_ = buffer;
    // A byte value, which the library fills as one block rather than byte by byte.
    std::fill(buffer_.begin(), buffer_.end(), std::uint8_t{0xFF});
    // The line number, counts and linear base start from zero on each read.
    lineNumber_ = dataByteCount_ = linearRecordCount_ = segmentRecordCount_ = linearBase_ = 0;
    banked_ = false;
    // The name is lower-cased first, so ".BNK" also turns banking on.
    if (fileNameContains(lowerCaseFileName(fileName), ".bnk")) {  // any case, as operators type it
        transcript_.write(2, "File has .bnk extension, assuming banked code.");
        banked_ = true;
    }
}

bool HexReader::ReadFirmwareFile(std::span<std::uint8_t> buffer, std::uint32_t& byteCount,
                                 const std::string& fileName) {
    start(buffer, fileName);
    const WholeFile file = readWholeFile(fileName, kMaxFirmwareTextSize);
    // An oversized file gets its own message; every other result except Read counts as an open
    // failure.
    if (file.result == WholeFile::Result::TooLarge) {
        transcript_.write(0, fileTooLargeMessage(fileName, kMaxFirmwareTextSize));
        return false;
    }
    if (file.result != WholeFile::Result::Read) {
        transcript_.write(0, "Error, could not open firmware file: " + fileName);
        return false;
    }
    return readContents(file.bytes, byteCount, fileName);
}

bool HexReader::ReadFirmwareText(std::span<std::uint8_t> buffer, std::uint32_t& byteCount,
                                 std::string_view contents, const std::string& fileName) {
    start(buffer, fileName);
    return readContents(contents, byteCount, fileName);
}

bool HexReader::readContents(std::string_view contents, std::uint32_t& byteCount, const std::string& fileName) {
    // An empty text is refused before contents[0] is read.
    if (contents.empty()) {
        transcript_.write(0, "Error, could not read from firmware file: " + fileName);
        return false;
    }
    bool ok;
    // Only the first character decides, and every later line must then pass the check of that
    // format.
    if (contents[0] == ':') {
        transcript_.write(1, "Reading Intel hex file: " + fileName);
        ok = readRecords(contents, Format::Intel);
    } else if (contents[0] == 'S' || contents[0] == 's') {
        transcript_.write(1, "Reading Motorola S-record file: " + fileName);
        ok = readRecords(contents, Format::Motorola);
    } else {
        transcript_.write(0, "Unknown format or bad contents in firmware file: " + fileName);
        return false;
    }
    if (ok) byteCount = dataByteCount_;
    return ok;
}

bool HexReader::readRecords(std::string_view contents, Format format) {
    LineSplitter lines(contents);
    std::string_view line;
    bool finished = false;
    // The loop ends only when a handler sets finished, so text that runs out before an Intel type
    // 01 or an S8 or S9 record fails, even when all of its data was stored.
    while (!finished) {
        if (!lines.next(line)) {
            transcript_.write(0, "Error when reading input file.");
            return false;
        }
        // Empty lines are counted too, so reported numbers follow the lines as LineSplitter
        // delivers them.
        ++lineNumber_;
        if (line.empty()) continue;
        const bool ok = format == Format::Intel ? intelLine(line, finished) : motorolaLine(line, finished);
        if (!ok) return false;
    }
    // Reached only after an end record.
    finish(format);
    return true;
}

bool HexReader::intelLine(std::string_view line, bool& finished) {
    const std::uint32_t size = static_cast<std::uint32_t>(buffer_.size());
    // Zeroed, so entries past the decoded pairs read as 0.
    RecordBytes bytes{};  // count, offset high, offset low, type, data..., checksum
    const auto check = [&]() -> Check {
        // 11 characters is the shortest record: the colon plus two characters each for count and
        // type, four for the offset and two for the checksum.
        if (line.size() < 11 || line[0] != ':') return {Finding::BadLength};
        // The count digits are tested strictly because the count sizes the length test; the other
        // fields are read unchecked until decodeStrict.
        if (kHexValue[charAt(line, 1)] < 0 || kHexValue[charAt(line, 2)] < 0) return {Finding::NotHex};
        const std::uint32_t count = byteAt(line, 1);
        const std::uint32_t offset = word16At(line, 3);
        // Range is tested before length and checksum. Example with a 0x80000-byte buffer: base
        // 0x70000, offset 0xFFF8 and count 0x10 give last address 0x80007, reported as Outside.
        if (byteAt(line, 7) == 0x00) {
            if (offset >= size) return {Finding::Outside, offset};
            const std::uint32_t last = MapBankedAddress(linearBase_ + offset + count - 1);
            if (last >= size) return {Finding::Outside, last};
        }
        // A count of 0x10 needs 43 characters.
        if (line.size() != 2 * count + 11) return {Finding::BadLength};
        if (!decodeStrict(line, 1, bytes)) return {Finding::NotHex};
        std::uint32_t sum = 0;
        // The count, both offset bytes, the type, the data and the checksum must sum to 0 modulo
        // 256.
        for (std::uint32_t i = 0; i < count + 5; ++i) sum += bytes[i];
        if ((sum & 0xFF) != 0) return {Finding::BadChecksum};
        return {};
    }();
    if (check.finding != Finding::None) {
        transcript_.write(0, findingMessage(kIntelTexts, check, lineNumber_));
        return false;
    }

    switch (bytes[3]) {
        case 0x00:
            // The address is linearBase_ plus the 16-bit offset; storeData maps each byte.
            storeData(line, linearBase_ + (bytes[1] << 8 | bytes[2]), &bytes[4], bytes[0], "Intel hex");
            break;
        case 0x01:
            finished = true;
            break;
        case 0x02:
            // The segment is not applied: such files load as if it were 0.
            transcript_.write(0, "Intel extended segment adress record at line " + std::to_string(lineNumber_) + ".");
            // Counted so that finish can warn about segment records.
            ++segmentRecordCount_;
            break;
        case 0x04:
            // Only the first two data bytes are used, as the upper 16 bits, so data 0007 sets the
            // base to 0x00070000.
            linearBase_ = std::uint32_t{bytes[4]} << 24 | std::uint32_t{bytes[5]} << 16;
            // The message is built only when level 3 is shown.
            if (transcript_.shows(3))
                transcript_.write(3, "Extended Linear Adress: " + hex(linearBase_, 8) + " found at line: " +
                                         std::to_string(lineNumber_));
            ++linearRecordCount_;
            break;
        // An unknown type is reported, but the line still counts as handled and reading goes on.
        default:
            transcript_.write(0, "Bad inteltype line " + std::to_string(lineNumber_) + ".");
            break;
    }
    return true;
}

bool HexReader::motorolaLine(std::string_view line, bool& finished) {
    const std::uint32_t size = static_cast<std::uint32_t>(buffer_.size());
    const char typeChar = line.size() > 1 ? line[1] : 0;
    // A non-digit type gives -1, which passes the checks without a range test and ends in the
    // default case.
    const int type = typeChar >= '0' && typeChar <= '9' ? typeChar - '0' : -1;
    RecordBytes bytes{};  // count, address..., data..., checksum
    const auto check = [&]() -> Check {
        // 10 characters is the shortest S-record the reader accepts.
        if (line.size() < 10 || (line[0] != 'S' && line[0] != 's')) return {Finding::BadLength};
        if (kHexValue[charAt(line, 2)] < 0 || kHexValue[charAt(line, 3)] < 0) return {Finding::NotHex};
        const std::uint32_t count = byteAt(line, 2);
        // Fewer bytes than the address and checksum take would leave a negative
        // number of data bytes.
        if ((type == 1 && count < 3) || (type == 2 && count < 4)) return {Finding::BadLength};
        // Only S1 and S2 are range-checked. Example: S1 at 0x1000 with count 0x13 has last address
        // 0x1000 + 0x13 - 4 = 0x100F, its sixteenth data byte.
        if (type == 1 || type == 2) {
            const std::uint32_t last = type == 1 ? MapBankedAddress(word16At(line, 4) + count - 4)
                                                 : MapBankedAddress(word24At(line, 4) + count - 5);
            if (last >= size) return {Finding::Outside, last};
        }
        // The count covers the address, data and checksum bytes, so S1 with count 0x13 needs 42
        // characters.
        if (line.size() != 2 * count + 4) return {Finding::BadLength};
        if (!decodeStrict(line, 2, bytes)) return {Finding::NotHex};
        std::uint32_t sum = 0;
        for (std::uint32_t i = 0; i < count; ++i) sum += bytes[i];
        // bytes[count] is the checksum: the ones' complement of the low byte of the sum of the
        // count, address and data bytes.
        if (bytes[count] != (~sum & 0xFF)) return {Finding::BadChecksum};
        return {};
    }();
    if (check.finding != Finding::None) {
        transcript_.write(0, findingMessage(kMotorolaTexts, check, lineNumber_));
        return false;
    }

    const std::uint32_t count = bytes[0];
    switch (type) {
        // S0 header records pass the check but are not stored.
        case 0:
            break;
        case 1:
            // count - 3 data bytes follow the two address bytes and precede the checksum.
            storeData(line, bytes[1] << 8 | bytes[2], &bytes[3], count - 3, "Motorola S-record");
            break;
        case 2:
            storeData(line, bytes[1] << 16 | bytes[2] << 8 | bytes[3], &bytes[4], count - 4, "Motorola S-record");
            break;
        case 8:
        case 9:
            finished = true;
            break;
        // Other types, S3 among them, are reported and not stored, and reading continues.
        default:
            transcript_.write(0, "Bad S-record type line " + std::to_string(lineNumber_) + ".");
            break;
    }
    return true;
}

void HexReader::storeData(std::string_view line, std::uint32_t address, const std::uint8_t* data,
                          std::uint32_t count, std::string_view formatName) {
    for (std::uint32_t i = 0; i < count; ++i) {
        // Mapped byte by byte, so in banked code 0x13FFF goes to 0xFFFF but the next byte,
        // 0x14000, goes to 0xC000, the start of bank 1.
        const std::uint32_t target = MapBankedAddress(address + i);
        if (target < buffer_.size()) {
            buffer_[target] = data[i];
        } else {
            // Each byte out of range is reported separately, quoting the whole line.
            transcript_.write(0, "Error, adress exceeds maximum code buffer space. " + std::string(formatName) +
                                     " string is:" + std::string(line));
            transcript_.write(0, "Targeted adress is:" + hex(target, 8));
        }
        // Counted whether stored or not, so byteCount can exceed what the buffer holds.
        ++dataByteCount_;
    }
}

void HexReader::finish(Format format) {
    const std::int64_t last = info::lastNonFF(buffer_, buffer_.size());
    transcript_.write(2, "Code bytes read from file: " + std::to_string(dataByteCount_));
    transcript_.write(2, "Last non FF code byte at adress: " + hex(static_cast<std::uint32_t>(last), 8));
    // Record counts are reported only for Intel files.
    if (format != Format::Intel) return;
    // When segment records occurred, only this warning is written and the linear count is not
    // reported.
    if (segmentRecordCount_ > 0) {
        transcript_.write(0, "Warning: Extended Linear Adress records exists! Incorrect file format!!");
        return;
    }
    if (linearRecordCount_ == 0)
        transcript_.write(3, "No Extended Linear Adress info exists.");
    else
        transcript_.write(3, "Number of Extended Linear Adress records: " + std::to_string(linearRecordCount_));
}

}  // namespace tarrock
