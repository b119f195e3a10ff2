// read_sfd on any bytes, then handleFwBuffer on whatever it loaded.
//
// The first input byte picks the mode. Raw: the rest is the file. Built: the rest
// describes an image (information style, hardware type, sector count, seed), which is
// written as a valid SFD file and then cut short or damaged at a chosen place; a
// random file would almost never unscramble to a readable information block.

#include <fuzzer/FuzzedDataProvider.h>

#include <sstream>
#include <string>

#include "base/clock.h"
#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/firmware_image.h"
#include "files/sfd.h"

using namespace tarrock;

namespace {

struct NoBoxes : MessageBoxes {
    void messageBox(const std::string&, const std::string&) override {}
    bool askYesNo(const std::string&, const std::string&) override { return false; }
};

// Room for the information blocks and the body the input places at 0x1000; the
// image is cut or padded with 0xFF to its code size only at the end, so a small image
// does not cost a whole code buffer per input.
constexpr std::size_t kBuiltHeadSize = 0x1040;

std::string builtFile(FuzzedDataProvider& in) {
    std::vector<std::uint8_t> image(kBuiltHeadSize, 0xFF);
    const bool oldStyle = in.ConsumeBool();
    std::uint32_t codeSize = 0x20000;
    if (oldStyle) {
        const std::uint8_t marker[] = {0x67, 0x11, 0x13};
        std::copy(marker, marker + 3, image.begin() + info::kOldBiosMarker);
        const auto hardwareType = in.ConsumeIntegralInRange<std::uint16_t>(0, 0x0B01);
        image[info::kOldHardwareType] = static_cast<std::uint8_t>(hardwareType);
        image[info::kOldHardwareType + 1] = static_cast<std::uint8_t>(hardwareType >> 8);
        if (const auto layout = info::oldStyleLayout(hardwareType)) codeSize = layout->maxFlashSectors * 256u;
    } else {
        const std::uint8_t marker[] = {0x63, 0x10, 0x27, 0x77};
        std::copy(marker, marker + 4, image.begin() + info::kNewStyleMarker);
        image[info::kNewStyleVersion] = in.ConsumeIntegralInRange<std::uint8_t>(0, 2);
        const auto sectors = in.ConsumeIntegralInRange<std::uint16_t>(0, 2100);
        image[0xE7] = static_cast<std::uint8_t>(sectors >> 8);
        image[0xE8] = static_cast<std::uint8_t>(sectors);
        codeSize = std::min<std::uint32_t>(sectors * 256u, kCodeBufferSize);
    }
    const std::vector<std::uint8_t> body = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 64));
    std::copy(body.begin(), body.end(), image.begin() + 0x1000);

    std::string file(kSfdHeaderSize, '\0');
    file[1] = file[3] = 1;
    const auto seed = in.ConsumeIntegral<std::uint8_t>();
    file[15] = static_cast<char>(seed);  // byte 8 is 0, so the seed is byte 15
    image.resize(codeSize, 0xFF);
    ScrambleSfdData(image, seed);
    file.append(reinterpret_cast<const char*>(image.data()), image.size());
    if (in.ConsumeBool()) file.resize(in.ConsumeIntegralInRange<std::size_t>(0, file.size()));
    if (in.ConsumeBool() && !file.empty())
        file[in.ConsumeIntegralInRange<std::size_t>(0, file.size() - 1)] ^= in.ConsumeIntegralInRange<char>(1, 127);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string file = in.ConsumeBool() ? in.ConsumeRemainingBytesAsString() : builtFile(in);

    FakeClock clock;
    const std::uint8_t level = 4;
    Transcript transcript(clock, level);  // lines are built and dropped: no view
    FirmwareImage image;
    std::istringstream stream(file);
    if (read_sfd(transcript, image, stream, "fuzz.sfd")) return 0;

    SessionOptions options;
    IdentityColumn labels;
    NoBoxes boxes;
    handleFwBuffer({transcript, options, labels, boxes}, image);
    return 0;
}
