#pragma once
// What a unit prints while it starts, as the window shows it. The bytes that arrive
// while a run waits for the unit's announcement mix the unit's own text with
// frames (the announcement itself, or frames the window cannot use); only the text
// is meant for the operator.

#include <cstdint>
#include <span>
#include <string>

namespace tarrock {

class StartupEchoFilter {
public:
    // The printable text among `bytes`: characters 0x20-0x7E and tabs outside
    // frames, with every line break (CR, LF or CR LF) as one '\n'. Bytes from a
    // frame's start byte to its end byte, and every other byte, are left out. A
    // frame or a CR LF may be split across calls.
    std::string take(std::span<const std::uint8_t> bytes);

private:
    bool inFrame_ = false;
    bool afterCarriageReturn_ = false;
};

}  // namespace tarrock
