#pragma once
// Reads a firmware file written as Intel HEX (".hex"), Motorola S-records (S19 and
// S28) or banked Intel HEX (a file name containing ".bnk") into a code buffer that
// the caller owns. The first character of the file decides the format; every line is
// checked (length, hex digits, checksum, address range) before it is used, and
// everything is reported in the transcript. One reader serves one read.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarrock {

class Transcript;

class HexReader {
public:
    explicit HexReader(Transcript& transcript) : transcript_(transcript) {}

    // Fills all of `buffer` with 0xFF, then reads `fileName` into it (every caller
    // passes the 0x80000-byte code buffer of FirmwareImage). On success returns true
    // and stores into `byteCount` the data bytes met in data records, including those
    // that fell outside the buffer; on failure returns false, leaves `byteCount`
    // untouched and the buffer as far as it was filled.
    bool ReadFirmwareFile(std::span<std::uint8_t> buffer, std::uint32_t& byteCount, const std::string& fileName);

    // The same for file contents already in memory; `fileName` decides banking and
    // appears in the messages.
    bool ReadFirmwareText(std::span<std::uint8_t> buffer, std::uint32_t& byteCount, std::string_view contents,
                          const std::string& fileName);

    // Banked code: addresses from 0x8000 up hold a bank number in bits 16 and up and a
    // 14-bit offset, stored at 0x8000 + bank * 0x4000 + offset. Identity when not banked.
    std::uint32_t MapBankedAddress(std::uint32_t address) const;

private:
    enum class Format { Intel, Motorola };

    void start(std::span<std::uint8_t> buffer, const std::string& fileName);
    bool readContents(std::string_view contents, std::uint32_t& byteCount, const std::string& fileName);
    bool readRecords(std::string_view contents, Format format);
    // Validates and acts on one line; false when the read must stop.
    bool intelLine(std::string_view line, bool& finished);
    bool motorolaLine(std::string_view line, bool& finished);
    // Stores `count` data bytes from `address` on; `line` is quoted for bytes that
    // fall outside the buffer.
    void storeData(std::string_view line, std::uint32_t address, const std::uint8_t* data, std::uint32_t count,
                   std::string_view formatName);
    void finish(Format format);

    Transcript& transcript_;
    std::span<std::uint8_t> buffer_;
    std::uint32_t lineNumber_ = 0;
    std::uint32_t dataByteCount_ = 0;
    std::uint32_t linearRecordCount_ = 0;
    std::uint32_t segmentRecordCount_ = 0;
    std::uint32_t linearBase_ = 0;
    bool banked_ = false;
};

}  // namespace tarrock
