// HexReader on any bytes, then handleFwBuffer on whatever it loaded.
//
// The first input byte picks the file name (plain, banked, S-record); the rest is
// the file. Every input must end in a message or success: no crash, overrun or hang.

#include <cstdint>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/firmware_image.h"
#include "files/hex_reader.h"
#include "reused_image.h"

using namespace tarrock;

namespace {

struct NoBoxes : MessageBoxes {
    void messageBox(const std::string&, const std::string&) override {}
    bool askYesNo(const std::string&, const std::string&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const kNames[] = {"fw.hex", "fw.bnk", "FW.S19", "fw.s28"};
    const std::string name = kNames[data[0] % 4];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    FakeClock clock;
    const std::uint8_t level = 4;
    Transcript transcript(clock, level);  // lines are built and dropped: no view
    static std::vector<std::uint8_t> spareCode;
    fuzz::ReusedImage image(spareCode);
    std::uint32_t count = 0;
    HexReader reader(transcript);
    if (!reader.ReadFirmwareText(image->code, count, text, name)) return 0;

    SessionOptions options;
    options.ExpertLevel = data[0] >> 7 ? 2 : 0;
    options.AddChecksum = (data[0] >> 6) & 1;
    IdentityColumn labels;
    NoBoxes boxes;
    handleFwBuffer({transcript, options, labels, boxes}, *image);
    return 0;
}
