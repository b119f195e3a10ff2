#pragma once
// SFB (standard mode) and SFL (legacy mode) files: an old-style firmware image as
// 128-byte sectors, each scrambled in quick mode under its own seed, led by a
// descriptive sector 0. Nothing in this program reads them back.
//
// Sector 0: bytes 0-3 identifier 98 04 12 96; 4-5 last data sector (big-endian);
// 6 initial seed; 7-10 csum32 (big-endian); 11-31 0xFF; 32-33 hardware type and 34-35
// Flash BIOS type (little-endian); 36-127 0xFF. Data sector n (from 1) holds image
// bytes 128*(n-1) to 128*n-1; the last 128 bytes of the image are never written.
// The modes differ only in the bytes their checksums cover: SFB the whole maximum
// code size, SFL all but its last 128 bytes.

#include <cstdint>
#include <string>

namespace tarrock {

struct FirmwareImage;
struct ImageFileContext;

enum class SectorImageMode { Standard, Legacy };  // SFB, SFL

inline constexpr std::uint32_t kSectorImageSectorSize = 128;
// Sector numbers the external flash holds; data must end below this one.
inline constexpr std::uint32_t kSectorImageSectorLimit = 1024;

// The Tools menu's "Create SFB file..." (Standard) and "Create legacy mode SFL
// file..." (Legacy): reads `firmwareFile` (HEX, S19 or banked HEX with old-style
// information), stores a fresh checksum into it and writes the sector image beside it
// (file name lower-cased, extension ".sfb" or ".sfl"). `seedCounter` is the link's
// free-running seed byte (1-255) and becomes the initial seed. Shows the image in the
// "From file" labels; leaves the code buffer scrambled and the image's fields as they
// were. True when the file was written ("SFB file creation completed successfully."
// or the SFL form is then the last transcript line).
bool WriteSectorImageFile(const ImageFileContext& context, FirmwareImage& image, const std::string& firmwareFile,
                          SectorImageMode mode, std::uint8_t seedCounter);

}  // namespace tarrock
