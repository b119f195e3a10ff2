#pragma once
// What the session tests check a run by.

#include <algorithm>

#include "tests/session/run_bench.h"

namespace tarrock::test {

// How often the unit received command `code`.
inline std::size_t countOf(const std::vector<std::uint8_t>& received, std::uint8_t code) {
    return static_cast<std::size_t>(std::ranges::count(received, code));
}

// The unit's flash equals the loaded image over the image's maximum code size.
inline bool flashHoldsImage(RunBench& bench) {
    const auto flash = bench.unit.flash().bytes();
    const auto& code = bench.files->firmware.code;
    const std::uint32_t size = bench.files->firmware.maxCodeSize();
    return size > 0 && std::equal(code.begin(), code.begin() + size, flash.begin());
}

}  // namespace tarrock::test
