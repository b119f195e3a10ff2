#pragma once
// Steps that the SFD, SFB and SFL creation commands share: taking the HEX or
// S-record source into the code buffer, and writing the finished file so that a
// failure never leaves a partial file or destroys an older one.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarrock {

class Transcript;
struct FirmwareImage;

namespace image_creation {

// Checks that the file name contains one of `extensions` (else writes `refusal`) and
// reads the file into the code buffer ("Error reading firmware file: " + name on
// failure). True when the image is loaded.
bool loadSource(Transcript& transcript, FirmwareImage& image, const std::string& fileName,
                std::span<const std::string_view> extensions, std::string_view refusal);

// Writes `head` and then `data` to `outputName`, all level-0 lines naming `kind`
// ("SFD", "SFB", "SFL"): "Error: Could not create binary <kind> file: " + name,
// `headFailure`, "Error: Writing data to binary file failed!" or, on success,
// "<kind> file creation completed successfully.". True on success.
bool writeFile(Transcript& transcript, std::string_view kind, const std::string& outputName,
               std::span<const std::uint8_t> head, std::string_view headFailure, std::span<const std::uint8_t> data);

}  // namespace image_creation

}  // namespace tarrock
