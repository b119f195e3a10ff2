// read_sfd on any bytes, then handleFwBuffer on whatever it loaded.
//
// The first input byte picks the mode. Raw: the rest is the file. Built: the rest
// describes an image (information style, hardware type, sector count, seed), which is
// written as a valid SFD file and then cut short or damaged at a chosen place; a
// random file would almost never unscramble to a readable information block.

#include <fuzzer/FuzzedDataProvider.h>

#include <istream>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/display.h"
#include "base/session_options.h"
#include "base/transcript.h"
#include "files/firmware_image.h"
#include "files/sfd.h"
#include "reused_image.h"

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

// Builds the file in `file`, whose room is kept from input to input: the file of a
// 512 KB image would otherwise be mapped afresh for each (see reused_image.h).
void buildFile(FuzzedDataProvider& in, std::string& file) {
    file.assign(kSfdHeaderSize + kBuiltHeadSize, '\xFF');
    std::fill_n(file.begin(), kSfdHeaderSize, '\0');
    const auto image = [&file](std::size_t at) -> char& { return file[kSfdHeaderSize + at]; };
    const bool oldStyle = in.ConsumeBool();
    std::uint32_t codeSize = 0x20000;
    if (oldStyle) {
        const char marker[] = {0x67, 0x11, 0x13};
        std::copy(marker, marker + 3, &image(info::kOldBiosMarker));
        const auto hardwareType = in.ConsumeIntegralInRange<std::uint16_t>(0, 0x0B01);
        image(info::kOldHardwareType) = static_cast<char>(hardwareType);
        image(info::kOldHardwareType + 1) = static_cast<char>(hardwareType >> 8);
        if (const auto layout = info::oldStyleLayout(hardwareType)) codeSize = layout->maxFlashSectors * 256u;
    } else {
        const char marker[] = {0x63, 0x10, 0x27, 0x77};
        std::copy(marker, marker + 4, &image(info::kNewStyleMarker));
        image(info::kNewStyleVersion) = static_cast<char>(in.ConsumeIntegralInRange<std::uint8_t>(0, 2));
        const auto sectors = in.ConsumeIntegralInRange<std::uint16_t>(0, 2100);
        image(0xE7) = static_cast<char>(sectors >> 8);
        image(0xE8) = static_cast<char>(sectors);
        codeSize = std::min<std::uint32_t>(sectors * 256u, kCodeBufferSize);
    }
    const std::string body = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(0, 64));
    std::copy(body.begin(), body.end(), &image(0x1000));

    file[1] = file[3] = 1;
    const auto seed = in.ConsumeIntegral<std::uint8_t>();
    file[15] = static_cast<char>(seed);  // byte 8 is 0, so the seed is byte 15
    file.resize(kSfdHeaderSize + codeSize, '\xFF');
    ScrambleSfdData(std::span(reinterpret_cast<std::uint8_t*>(file.data()) + kSfdHeaderSize, codeSize), seed);
    if (in.ConsumeBool()) file.resize(in.ConsumeIntegralInRange<std::size_t>(0, file.size()));
    if (in.ConsumeBool() && !file.empty())
        file[in.ConsumeIntegralInRange<std::size_t>(0, file.size() - 1)] ^= in.ConsumeIntegralInRange<char>(1, 127);
}

// Reads the file where it lies: an istringstream would copy it.
class FileView : public std::streambuf {
public:
    explicit FileView(std::string& file) { setg(file.data(), file.data(), file.data() + file.size()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static std::string file;
    if (in.ConsumeBool()) {
        const std::string raw = in.ConsumeRemainingBytesAsString();
        file.assign(raw.data(), raw.size());  // into the room kept
    } else {
        buildFile(in, file);
    }

    FakeClock clock;
    const std::uint8_t level = 4;
    Transcript transcript(clock, level);  // lines are built and dropped: no view
    static std::vector<std::uint8_t> spareCode;
    fuzz::ReusedImage image(spareCode);
    FileView view(file);
    std::istream stream(&view);
    if (read_sfd(transcript, *image, stream, "fuzz.sfd")) return 0;

    SessionOptions options;
    IdentityColumn labels;
    NoBoxes boxes;
    handleFwBuffer({transcript, options, labels, boxes}, *image);
    return 0;
}
