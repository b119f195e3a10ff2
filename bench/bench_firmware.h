#pragma once
// The firmware every update benchmark writes, so that their figures compare: 512
// sectors of 256 bytes (128 KB), data up to the last sector before the code end,
// for the simulator's identity at a newer version. Made by tarrock-demo-firmware
// (TARROCK_DEMO_FIRMWARE) in `work`; throws when it fails.

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/cli/child_process.h"

namespace tarrock::bench {

inline std::string makeBenchFirmware(const std::filesystem::path& work) {
    using namespace std::chrono_literals;
    const std::string firmware = (work / "fw.hex").string();
    test::ChildProcess generator(
        {TARROCK_DEMO_FIRMWARE, firmware, "--bios-version", "1.3.0", "--app-version", "1.1.0", "--fill-kb", "128"},
        work, work / "gen.out", work / "gen.err");
    if (generator.wait(30s) != 0) throw std::runtime_error("tarrock-demo-firmware failed");
    return firmware;
}

}  // namespace tarrock::bench
