#pragma once
// SFD files: one firmware image in binary form, scrambled with the link's key stream.
//
// Layout: bytes 0-1 header type (big-endian, 1), bytes 2-3 header version (1), bytes
// 4-15 key-stream filler of which bytes 8 and 15 carry the seed (byte 15 XOR byte 8),
// then the image's maximum code size in bytes, scrambled in blocks of 16.

#include <cstdint>
#include <istream>
#include <span>
#include <string>

namespace tarrock {

class Transcript;
struct FirmwareImage;
struct ImageFileContext;

inline constexpr std::size_t kSfdHeaderSize = 16;

// Scrambles or unscrambles `data` with the SFD key stream started at `key`; the same
// call undoes itself. `data` starts on a 16-byte block boundary of the image; the
// result is the key for the bytes that follow, so a file can be done block by block.
std::uint8_t ScrambleSfdData(std::span<std::uint8_t> data, std::uint8_t key);

// Loads an SFD file from `file` (already open, binary) into the code buffer of
// `image`, clearing it first; the length comes from the image's own information.
// Returns true on error, false when the image was loaded; handleFwBuffer comes next.
bool read_sfd(Transcript& transcript, FirmwareImage& image, std::istream& file, const std::string& fileName);

// The Tools menu's "Create SFD file...": reads `firmwareFile` (HEX, S19, S28 or banked
// HEX), adds a checksum if it has none, and writes the SFD file beside it (file name
// lower-cased, extension ".sfd"). `seedCounter` is the link's free-running seed byte
// (1-255), which makes each file's scrambling different. Shows the image in the "From
// file" labels; leaves the code buffer scrambled. True when the file was written
// ("SFD file creation completed successfully." is then the last transcript line).
bool CreateSFDFile(const ImageFileContext& context, FirmwareImage& image, const std::string& firmwareFile,
                   std::uint8_t seedCounter);

}  // namespace tarrock
