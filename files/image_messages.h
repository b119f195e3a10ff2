#pragma once
// Transcript lines, labels and message boxes that several firmware image operations
// share (loading, SFD reading, SFD/SFB/SFL creation), so each text exists once.

#include <cstdint>
#include <string_view>

#include "files/firmware_image.h"

namespace tarrock {

namespace image_messages {

inline constexpr std::string_view kNoInfo =
    "No hardware type and Flash BIOS core information exists in file. You need a newer firmware file. "
    "Operation failed.";
inline constexpr std::string_view kChecksumMismatch = "Error: Stored checksum does not match calculated checksum!";
inline constexpr std::string_view kNotValid = "Not valid";
inline constexpr std::string_view kNotStored = "Not stored";

// "File contains unsupported hardware type code:" + type, then the contact line; with
// `boxes`, the message box comes between the two lines.
void unsupportedHardware(Transcript& transcript, MessageBoxes* boxes, std::uint32_t hardwareType);

// "File contains unsupported protocol version: " + version, then its message box.
void unsupportedProtocol(Transcript& transcript, MessageBoxes& boxes, std::uint32_t protocolVersion);

// `prefix` + "Error - reported code size from file:" + size + " exceeds max code
// buffer size: 524288. Bailing out."
void codeSizeTooLarge(Transcript& transcript, std::string_view prefix, std::uint32_t codeSize);

// "File contains unsupported type 4 info ID version:" + version + ". Bailing out."
void unsupportedType4Version(Transcript& transcript, std::uint32_t blockVersion);

// Shows a new-style block's Flash BIOS version and type, hardware type and protocol
// version in the "From file" labels; false (after unsupportedProtocol) when the
// protocol version is above 4.
bool showNewStyleIdentity(const ImageFileContext& context, const info::NewStyleInfo& block);

}  // namespace image_messages

}  // namespace tarrock
