/*
 * Looks up hardware types in a fixed table and reports target codes outside the known sets, to
 * both the transcript and the operator.
 */
#include "link/target_types.h"

#include <array>
#include <string>

#include "base/display.h"
#include "base/transcript.h"

namespace tarrock {

namespace {

// The columns are the code, the 256-byte sectors per erase block and the flash size in sectors;
// the lookup returns the first row whose code matches.
constexpr std::array<HardwareType, 15> kHardwareTable = {{
    {0x0001, 8, 240},
    {0x0002, 4, 240},
    {0x0101, 4, 240},
    {0x0102, 4, 512},
    {0x0201, 4, 512},
    {0x0301, 4, 512},
    {0x0401, 4, 512},
    {0x0402, 4, 512},
    {0x0501, 4, 512},
    {0x0502, 4, 512},
    {0x0601, 4, 512},
    {0x0701, 4, 512},
    {0x0801, 4, 512},
    {0x0901, 4, 512},
    {0x0A01, 4, 512},
}};

}  // namespace

std::optional<HardwareType> findHardwareType(std::uint32_t code) {
    for (const HardwareType& row : kHardwareTable)
        if (row.code == code) return row;
    return std::nullopt;
}

void reportUnsupportedTargetCode(Transcript& transcript, MessageBoxes& boxes, std::string_view what,
                                 std::uint32_t code) {
    // The code is written in decimal, and this line comes before the message box.
    transcript.write(0, "Target contains unsupported " + std::string(what) + ":" + std::to_string(code));
    boxes.messageBox("Operation failed!\nTarget contains an unsupported " + std::string(what) +
                         ".\nContact your Hedvik representative for an updated version\nof the Kelm Tarrock software.",
                     "Kelm Tarrock");
}

}  // namespace tarrock
