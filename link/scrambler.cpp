/*
 * Generates the key stream and XORs it over byte runs. ScrambleMessage logs the direction, then
 * passes the payload from offset 6 and the seed in byte 3 to ScrambleBytes, and toggles bit 7 of
 * byte 2 so the frame records which state it is in. ScrambleBytes picks quick mode, a lookup table
 * or direct generator steps; the table and direct paths give the same bytes for the same key and
 * seed.
 */
#include "link/scrambler.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "base/transcript.h"

namespace tarrock {

namespace {

constexpr std::uint8_t kKeyMask[4] = {0x3A, 0x91, 0x6E, 0xD5};
constexpr std::uint8_t kKeyOffset[4] = {0x27, 0xC8, 0x5B, 0x94};
constexpr std::uint8_t kKeyXor = 0x6D;  // applied for key numbers 3 and 4
constexpr std::uint8_t kQuick = 5;
// From 1024 bytes on, the 256 generator calls that fill the step table are fewer than one call per
// byte.
constexpr std::size_t kStepTableFrom = 1024;  // bytes; shorter runs step directly

}  // namespace

// keyNumber must be 1-4, because it indexes the four-entry tables at keyNumber - 1. Each of the
// eight rounds shifts the state left, feeds the parity of the masked bits into bit 0 and subtracts
// the offset.
std::uint8_t NextKeyByte(std::uint8_t keyNumber, std::uint8_t state) {
    const std::uint8_t mask = kKeyMask[keyNumber - 1];
    const std::uint8_t offset = kKeyOffset[keyNumber - 1];
    std::uint8_t s = state;
    for (int round = 0; round < 8; ++round) {
        const std::uint8_t m = mask & s;
        s = static_cast<std::uint8_t>(s << 1);
        // Parity of bits 1-7 only; bit 0 of the mask product does not count.
        if (std::popcount(static_cast<unsigned>(m & 0xFE)) & 1) s ^= 1;
        // The subtraction wraps modulo 256.
        s = static_cast<std::uint8_t>(s - offset);
    }
    if (keyNumber >= 3) s ^= kKeyXor;
    return s;
}

void ScrambleBytes(std::uint8_t keyNumber, std::uint8_t seed, std::span<std::uint8_t> data) {
    // Any key number of 5 or more becomes quick mode; for example, 9 is treated as 5.
    keyNumber = std::min(keyNumber, kQuick);
    if (keyNumber == 0) return;
    if (keyNumber == kQuick) {
        // Quick mode steps the key-2 generator once from the seed and XORs that single byte into
        // every data byte.
        const std::uint8_t key = NextKeyByte(2, seed);
        for (std::uint8_t& b : data) b ^= key;
        return;
    }
    std::uint8_t s = seed;
    if (data.size() >= kStepTableFrom) {
        // Long runs (file blocks): look the generator's steps up instead of running
        // its eight rounds for every byte.
        std::array<std::uint8_t, 256> step;
        for (unsigned state = 0; state < step.size(); ++state)
            step[state] = NextKeyByte(keyNumber, static_cast<std::uint8_t>(state));
        // The assignment runs before the XOR, so the state advances first, exactly as in the
        // direct loop below.
        for (std::uint8_t& b : data) b ^= s = step[s];
        return;
    }
    for (std::uint8_t& b : data) {
        // The seed is never used as a key byte; the first key byte is one step on from it.
        s = NextKeyByte(keyNumber, s);
        b ^= s;
    }
}

void ScrambleMessage(Transcript& transcript, std::uint8_t* frame, std::uint8_t keyNumber, std::uint32_t payloadLength) {
    keyNumber = std::min(keyNumber, kQuick);
    if (keyNumber == 0) return;
    // Bit 7 of byte 2 is clear on a frame that is not yet scrambled, so that frame is outgoing and
    // its protocol (the low 5 bits of byte 0) is logged.
    if ((frame[2] & 0x80) == 0)
        transcript.write(3, "Encoding message to target key is:" + std::to_string(keyNumber) +
                                " length is: " + std::to_string(payloadLength) +
                                " protocol is: " + std::to_string(frame[0] & 0x1F));
    else
        transcript.write(3, "Decoding message from target key is:" + std::to_string(keyNumber) +
                                " length is: " + std::to_string(payloadLength));
    // The frame must hold at least 6 + payloadLength bytes.
    ScrambleBytes(keyNumber, frame[3], std::span<std::uint8_t>(frame + 6, payloadLength));
    // The toggle is what lets one call serve both directions: scrambling an outgoing frame sets
    // the bit, and unscrambling an incoming one clears it.
    frame[2] ^= 0x80;
}

}  // namespace tarrock
