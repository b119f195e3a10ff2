#pragma once
// Test-only builders for firmware images and the files that carry them: images with
// either information layout, Intel HEX, S-record and banked text, SFD files, and a
// way to learn the level of each transcript line.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/display.h"
#include "base/session_options.h"
#include "files/firmware_image.h"
#include "tests/files/transcript_lines.h"

namespace tarrock::test {

using Bytes = std::vector<std::uint8_t>;

// ---- Images ----

// A code buffer of kCodeBufferSize bytes, all 0xFF.
Bytes blankImage();

struct NewStyle {
    std::uint8_t blockVersion = 1;
    std::uint32_t biosVersion = 0x02010E;  // 2.1.14
    std::uint16_t biosType = 0x0123;
    std::uint16_t hardwareType = 0x0401;
    std::uint8_t protocolVersion = 4;
    std::uint8_t flashType = 2;
    std::uint8_t sectorsPerBlock = 8;
    std::uint16_t maxFlashSectors = 512;
};
void putNewStyleInfo(Bytes& image, const NewStyle& info = {});

struct OldStyle {
    std::uint32_t biosVersion = 0x010203;  // 1.2.3
    std::uint16_t biosType = 0x0042;
    std::uint16_t hardwareType = 2;
    std::uint8_t protocolVersion = 3;
    bool hardwareMarker = true;
};
void putOldStyleInfo(Bytes& image, const OldStyle& info = {});

void putApplicationInfo(Bytes& image, std::uint32_t version, std::uint16_t type);

// A small firmware body: a recognisable pattern in [begin, end).
void putPattern(Bytes& image, std::uint32_t begin, std::uint32_t end, std::uint8_t salt = 0);

// ---- Text formats ----

// One Intel HEX record with a correct checksum (upper-case digits).
std::string intelRecord(std::uint8_t type, std::uint16_t offset, std::span<const std::uint8_t> data);
// One S-record (type 1, 2, 3, 8 or 9 ...) with a correct count and checksum; the
// address takes 2 bytes for types 0, 1, 5, 9; 3 for 2, 8; 4 for 3, 7.
std::string sRecord(int type, std::uint32_t address, std::span<const std::uint8_t> data);

// The non-0xFF 16-byte chunks of `image` below `end` as Intel HEX lines ("\n"
// line ends), with extended linear address records where the upper address changes,
// and an end record.
std::string intelHexText(std::span<const std::uint8_t> image, std::uint32_t end = kCodeBufferSize);
// The same as S-records: S1 with S9 (addresses below 0x10000) or S2 with S8.
std::string sRecordText(std::span<const std::uint8_t> image, int dataType, std::uint32_t end = kCodeBufferSize);

// ---- SFD ----

// An SFD file written from the format description: the header with `filler` bytes
// 4-15 (seed = byte 15 XOR byte 8) and the first `codeSize` image bytes scrambled.
Bytes sfdFile(std::span<const std::uint8_t> image, std::uint32_t codeSize, std::uint8_t seed,
              std::uint16_t headerType = 1, std::uint16_t headerVersion = 1);

// ---- Files ----

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, std::string_view contents);
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> contents);
Bytes readFile(const std::filesystem::path& path);

// ---- Transcript and window ----

struct Line {
    int level;
    std::string text;
    bool operator==(const Line&) const = default;
    friend void PrintTo(const Line& line, std::ostream* os) { *os << line.level << " \"" << line.text << "\""; }
};

// The first offset at which two images differ, or -1 (readable failures for 512 KB).
long firstDifference(const Bytes& a, const Bytes& b);

// Runs `operation` once per debug level 0-4, each time on a fresh transcript, and
// returns the lines of the level-4 run, each with the lowest level that showed it.
// `operation` must build its own fresh state.
std::vector<Line> linesWithLevels(const std::function<void(Transcript&)>& operation);

class RecordingBoxes : public MessageBoxes {
public:
    std::vector<std::pair<std::string, std::string>> shown;  // text, caption
    void messageBox(const std::string& text, const std::string& caption) override { shown.emplace_back(text, caption); }
    bool askYesNo(const std::string&, const std::string&) override { return true; }
};

// What the window gives handleFwBuffer and the creation commands.
struct Window {
    TranscriptLines memo;
    SessionOptions options;
    IdentityColumn fromFile;
    RecordingBoxes boxes;
    FirmwareImage image;
    ImageFileContext context() { return {memo.transcript, options, fromFile, boxes}; }
};

}  // namespace tarrock::test
