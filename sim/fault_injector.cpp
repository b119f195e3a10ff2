/*
 * Draws every random fault decision from the one seeded generator.
 */
#include "sim/fault_injector.h"

namespace tarrock::sim {

bool FaultInjector::chance(double rate) {
    if (rate <= 0) return false;
    constexpr double kRange = 4294967296.0;  // 2^32: mt19937 yields 32-bit values
    // Dividing by 2^32 maps a draw into [0, 1), so a rate of 1 always hits.
    return static_cast<double>(random_()) / kRange < rate;
}

bool FaultInjector::dropReply(std::uint8_t command) {
    // Scheduled losses use up their count without drawing from the generator.
    if (command == options_.lostReplyCommand && options_.lostReplies > 0) {
        --options_.lostReplies;
        return true;
    }
    return chance(options_.dropRate);
}

void FaultInjector::corrupt(std::span<std::uint8_t> bytes) {
    if (options_.bitFlipRate <= 0) return;
    for (std::uint8_t& b : bytes)
        if (chance(options_.bitFlipRate)) b ^= static_cast<std::uint8_t>(1u << (random_() % 8));
}

}  // namespace tarrock::sim
