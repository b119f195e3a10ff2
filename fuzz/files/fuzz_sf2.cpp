// ReadSf2File on any bytes, and target matching on whatever it accepts.
//
// The first input byte picks the mode. Raw: the rest is the file. Built: the rest
// describes a valid file (fields, rules, block sizes), which gets one byte damaged
// at a chosen place; valid checksums let the fuzzer reach the block reader and the
// rule evaluation, which a random file would never pass.

#include <fuzzer/FuzzedDataProvider.h>

#include <sstream>

#include "base/clock.h"
#include "base/transcript.h"
#include "files/sf2.h"
#include "tests/files/sf2_builder.h"

using namespace tarrock;

namespace {

test::Sf2Spec describe(FuzzedDataProvider& in) {
    test::Sf2Spec spec;
    spec.mode = in.ConsumeIntegral<std::uint8_t>();
    spec.seed1 = in.ConsumeIntegral<std::uint8_t>();
    in.ConsumeData(spec.rules.data(), spec.rules.size());
    const int blocks = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < blocks; ++i) {
        test::Sf2BlockSpec b;
        b.blockType = in.ConsumeIntegralInRange<std::uint8_t>(0, 4);
        b.loadType = in.ConsumeIntegralInRange<std::uint8_t>(0, 4);
        b.mode = in.ConsumeIntegral<std::uint8_t>();
        in.ConsumeData(b.rules.data(), b.rules.size());
        b.data = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 4096));
        spec.blocks.push_back(std::move(b));
    }
    return spec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FakeClock clock;
    const std::uint8_t level = 4;
    Transcript transcript(clock, level);  // lines are built and dropped: no view
    FuzzedDataProvider in(data, size);

    std::string file;
    const std::string name = "fuzz.sf2";
    if (in.ConsumeBool()) {
        file = in.ConsumeRemainingBytesAsString();
    } else {
        test::Sf2Spec spec = describe(in);
        spec.fileName = name;
        file = test::BuildSf2(spec);
        if (in.ConsumeBool() && !file.empty())
            file[in.ConsumeIntegralInRange<std::size_t>(0, file.size() - 1)] ^= in.ConsumeIntegralInRange<char>(1, 127);
    }

    Sf2File sf2;
    std::istringstream stream(file);
    if (!ReadSf2File(transcript, stream, name, sf2)) return 0;

    // Kept from input to input: under AddressSanitizer a new 128 KB buffer is mapped
    // afresh for each (see reused_image.h); cleared as new ones would be.
    static std::vector<std::uint8_t> code, config;
    code.assign(kSf2MaxBlockData, 0);
    config.assign(kSf2MaxBlockData / 4, 0);
    const Sf2Target target{in.ConsumeIntegral<std::uint16_t>(), in.ConsumeIntegral<std::uint16_t>(),
                           in.ConsumeIntegral<std::uint32_t>() & 0xFFFFFF};
    SelectSf2Blocks(transcript, in.ConsumeIntegral<std::uint8_t>() & 0x0F, sf2, target, code, config);
    return 0;
}
