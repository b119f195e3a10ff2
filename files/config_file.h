#pragma once
// The configuration memory images and the config files that fill and store them.
// A config file is either binary (the bytes as they are, address 0 first) or hex
// text (two hex digits per byte; blanks, tabs, CR and LF anywhere are ignored),
// chosen by the option "Use binary file format".

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarrock {

class Transcript;
struct SessionOptions;

inline constexpr std::uint32_t kConfigImageSize = 0x800000;  // 8 MB each

// Byte i of each image is config address i; 0xFF where nothing was read or loaded.
struct ConfigImage {
    std::vector<std::uint8_t> readImage = std::vector<std::uint8_t>(kConfigImageSize, 0xFF);   // from the target
    std::vector<std::uint8_t> writeImage = std::vector<std::uint8_t>(kConfigImageSize, 0xFF);  // to the target
};

// Reads the config file `name` into `image` from address 0, at most image.size()
// bytes (pass the write image, or a prefix of it to read fewer). Only regular files
// are read. False, after one level-0 line, when the file cannot be opened or read or
// holds a character that is neither a hex digit nor a blank.
bool ReadConfigFile(Transcript& transcript, const SessionOptions& options, const std::string& name,
                    std::span<std::uint8_t> image);

// Stores `data` as the config file `name`: binary, or hex text with 16 bytes per
// line ending in CR LF (no line end after a last, shorter line). The file is
// replaced only when everything was written; on any failure the old file is kept
// and false is returned after one level-0 line.
bool WriteConfigFile(Transcript& transcript, const SessionOptions& options, const std::string& name,
                     std::span<const std::uint8_t> data);

// Whether `name` can be created as a config file, checked without creating or
// touching it.
bool CanCreateConfigFile(const std::string& name);

}  // namespace tarrock
