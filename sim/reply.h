#pragma once
// What the simulated unit answers to one command frame, and what it does once the
// answer has left the line.

#include <cstdint>
#include <functional>
#include <vector>

#include "link/protocol.h"

namespace tarrock::sim {

struct Reply {
    std::uint8_t type = 0;  // frame type (reply::...)
    std::vector<std::uint8_t> payload;
    std::uint8_t reserved = 0;  // header byte 4
    std::function<void()> afterSent;  // e.g. a new line rate; runs also when the reply is lost

    static Reply of(std::uint8_t type) { return Reply{type, {}, 0, nullptr}; }
    // No frame at all: the command is ignored.
    static Reply none() { return Reply{kNone, {}, 0, nullptr}; }
    bool isNone() const { return type == kNone; }
    static constexpr std::uint8_t kNone = 0;
    // An F3 reply carrying these bytes (status first, as a rule).
    static Reply data(std::vector<std::uint8_t> payload) { return Reply{reply::Data, std::move(payload), 0, nullptr}; }
};

}  // namespace tarrock::sim
