#pragma once
// Line and reply faults for robustness tests: bit errors on the line, lost replies
// and late replies. Every decision is drawn from one generator seeded by the
// options, so a run on a FakeClock repeats exactly for the same seed.

#include <cstdint>
#include <random>
#include <span>

#include "base/clock.h"

namespace tarrock::sim {

struct FaultOptions {
    std::uint32_t seed = 1;
    double bitFlipRate = 0;  // chance per byte on the line (both directions) that one bit flips
    double dropRate = 0;     // chance that a reply is lost (the command still takes effect)
    double delayRate = 0;    // chance that a reply is held back by `delay` before it is sent
    Duration delay{};
    // The replies to the first `lostReplies` commands of type `lostReplyCommand` are
    // lost (the commands still take effect).
    std::uint8_t lostReplyCommand = 0;
    int lostReplies = 0;
};

class FaultInjector {
public:
    explicit FaultInjector(const FaultOptions& options) : options_(options), random_(options.seed) {}

    // Flips one random bit in some of the bytes, each with bitFlipRate.
    void corrupt(std::span<std::uint8_t> bytes);
    // Whether the reply to `command` is lost.
    bool dropReply(std::uint8_t command);
    // The extra time before the next reply goes out (zero for most).
    Duration replyDelay() { return chance(options_.delayRate) ? options_.delay : Duration::zero(); }

private:
    // Draws from the generator only when `rate` is above 0, so a fault that is off
    // does not shift the sequence of the others.
    bool chance(double rate);

    FaultOptions options_;
    std::mt19937 random_;  // its output sequence is fixed by the standard
};

}  // namespace tarrock::sim
