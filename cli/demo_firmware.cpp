// tarrock-demo-firmware: writes a firmware image as an Intel HEX file for the demo
// and the tests of the run: the flash of a unit that tarrock-sim would start with
// the same options (information blocks of the loader and the application, the
// identity they give), with a pattern in the application area and the stored
// checksum over the hardware type's code size.
//
//     tarrock-demo-firmware OUT.hex [--fill-kb N] [tarrock-sim unit options]
//
// A unit started with other versions than the file then takes the file as an
// update: e.g. tarrock-sim --bios-version 1.2.3 and this program with 1.3.0.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/format.h"
#include "files/firmware_image.h"
#include "link/target_types.h"
#include "sim/command_line.h"
#include "sim/default_flash.h"

using namespace tarrock;

namespace {

constexpr std::string_view kUsage =
    "Usage: tarrock-demo-firmware OUT.hex [--fill-kb N] [tarrock-sim unit options]\n"
    "Writes the flash a tarrock-sim unit of those options would hold (--protocol,\n"
    "--hw-type, --bios-version, --bios-type, --app-version, --app-type), with N KB\n"
    "(default 16) of pattern in the application area, as Intel HEX.\n";

constexpr std::uint32_t kPatternStart = 0x1100;  // after the application block
constexpr std::size_t kRecordBytes = 16;

std::string record(std::uint8_t type, std::uint16_t offset, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
                                       static_cast<std::uint8_t>(offset), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    for (std::uint8_t b : bytes) line += hex(b, 2).substr(2);
    return line + "\n";
}

// The bytes below `end` in 16-byte records, leaving out those that are all erased.
std::string intelHex(std::span<const std::uint8_t> code, std::uint32_t end) {
    std::string text;
    std::uint32_t segment = 0;
    for (std::uint32_t at = 0; at < end; at += kRecordBytes) {
        const auto chunk = code.subspan(at, std::min<std::size_t>(kRecordBytes, end - at));
        if (std::ranges::all_of(chunk, [](std::uint8_t b) { return b == 0xFF; })) continue;
        if (at >> 16 != segment) {
            segment = at >> 16;
            const std::uint8_t upper[] = {static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)};
            text += record(0x04, 0, upper);
        }
        text += record(0x00, static_cast<std::uint16_t>(at), chunk);
    }
    return text + record(0x01, 0, {});
}

int run(std::span<const std::string_view> args) {
    if (args.empty() || args[0] == "--help") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string out(args[0]);
    std::vector<std::string_view> unitArgs;
    std::uint32_t fillBytes = 16 * 1024;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--fill-kb" && i + 1 < args.size())
            fillBytes = static_cast<std::uint32_t>(std::stoul(std::string(args[++i]))) * 1024;
        else
            unitArgs.push_back(args[i]);
    }
    SystemClock clock;
    const sim::SimSetup setup = sim::parseCommandLine(unitArgs, clock);
    const std::optional<HardwareType> hardware = findHardwareType(setup.unit.hardwareType);
    if (!hardware) {
        std::cerr << "tarrock-demo-firmware: --hw-type " << setup.unit.hardwareType << " is not a known hardware type\n";
        return 2;
    }
    std::vector<std::uint8_t> code = sim::makeDefaultFlash(setup.unit);
    const std::uint32_t codeSize = std::uint32_t{hardware->maxFlashSectors} * kFlashSectorSize;
    const std::uint32_t fillEnd = std::min(kPatternStart + fillBytes, codeSize - kFlashSectorSize);
    for (std::uint32_t at = kPatternStart; at < fillEnd; ++at) code[at] = static_cast<std::uint8_t>(at * 7 + (at >> 8));
    info::addChecksum(code, codeSize);

    if (!writeFileAtomically(out, intelHex(code, codeSize))) {
        std::cerr << "tarrock-demo-firmware: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    try {
        return run(args);
    } catch (const std::exception& e) {
        std::cerr << "tarrock-demo-firmware: " << e.what() << "\n";
        return 2;
    }
}
