/*
 * Writes the refusal and identity messages that the image loaders share. Protocol and hardware
 * refusals go to the transcript at level 0 and also open a message box built by failureBox under a
 * fixed caption. showNewStyleIdentity fills the shown fromFile labels from a new-style block and
 * reports the protocol refusal itself.
 */
#include "files/image_messages.h"

#include <string>

#include "base/display.h"
#include "base/transcript.h"

namespace tarrock::image_messages {

namespace {

constexpr std::string_view kCaption = "Kelm Tarrock";
constexpr std::string_view kContact =
    "Contact your Hedvik representative for an updated version of the Kelm Tarrock software.";

// Puts the refused item into a fixed multi-line box text.
std::string failureBox(std::string_view what) {
    return "Operation failed!\nFile contains an unsupported " + std::string(what) +
           ".\nContact your Hedvik representative for an updated version\nof the Kelm Tarrock software.";
}

}  // namespace

// boxes may be null, and then only the transcript lines are written; the contact line follows in
// both cases.
void unsupportedHardware(Transcript& transcript, MessageBoxes* boxes, std::uint32_t hardwareType) {
    transcript.write(0, "File contains unsupported hardware type code:" + std::to_string(hardwareType));
    if (boxes) boxes->messageBox(failureBox("hardware type code"), std::string(kCaption));
    transcript.write(0, kContact);
}

// Takes the boxes by reference, so this message always opens a box, and it writes no contact line.
void unsupportedProtocol(Transcript& transcript, MessageBoxes& boxes, std::uint32_t protocolVersion) {
    transcript.write(0, "File contains unsupported protocol version: " + std::to_string(protocolVersion));
    boxes.messageBox(failureBox("protocol version"), std::string(kCaption));
}

// Reports the refused size together with kCodeBufferSize, both in decimal.
void codeSizeTooLarge(Transcript& transcript, std::string_view prefix, std::uint32_t codeSize) {
    transcript.write(0, std::string(prefix) + "Error - reported code size from file:" + std::to_string(codeSize) +
                            " exceeds max code buffer size: " + std::to_string(kCodeBufferSize) + ". Bailing out.");
}

void unsupportedType4Version(Transcript& transcript, std::uint32_t blockVersion) {
    transcript.write(0, "File contains unsupported type 4 info ID version:" + std::to_string(blockVersion) +
                            ". Bailing out.");
}

bool showNewStyleIdentity(const ImageFileContext& context, const info::NewStyleInfo& block) {
    // The labels are filled before the protocol test, so they show the file's values even when the
    // block is refused.
    context.fromFile.FBVer = info::versionText(block.biosVersion);
    context.fromFile.FBType = std::to_string(block.biosType);
    context.fromFile.HWType = std::to_string(block.hardwareType);
    context.fromFile.ProtVer = std::to_string(block.protocolVersion);
    // kMaxProtocolVersion itself is accepted.
    if (block.protocolVersion <= kMaxProtocolVersion) return true;
    unsupportedProtocol(context.transcript, context.boxes, block.protocolVersion);
    return false;
}

}  // namespace tarrock::image_messages
