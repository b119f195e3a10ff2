#pragma once
// A count of the line errors the host has seen: frames the decoder dropped (bad
// checksum, broken stuffing, overflow, too short, an end without a start), replies
// that did not come in time or were of the wrong type, and the resends they caused.
// The link adds to it; the firmware update reads and resets it around its writes to
// decide whether written flash must be read back.

#include <cstdint>

namespace tarrock {

class LineErrors {
public:
    void add() { ++seen_; }
    std::uint32_t seen() const { return seen_; }
    void reset() { seen_ = 0; }

private:
    std::uint32_t seen_ = 0;
};

}  // namespace tarrock
