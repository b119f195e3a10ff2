#pragma once
// The key stream that scrambles frame payloads and the blocks of SFD, SF2, SFB and
// SFL files: an 8-bit generator selected by a key number (1-4) and started from a
// one-byte seed. Scrambling is an XOR, so the same call unscrambles.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarrock {

class Transcript;

// One step of the generator for key number 1-4.
std::uint8_t NextKeyByte(std::uint8_t keyNumber, std::uint8_t state);

// XORs `data` in place with the key stream. Key 0: nothing; 5 and above: quick mode
// (one key byte from key number 2, applied to every byte); 1-4: one generator step
// per byte, starting from the seed.
void ScrambleBytes(std::uint8_t keyNumber, std::uint8_t seed, std::span<std::uint8_t> data);

// Scrambles or unscrambles the `payloadLength` payload bytes of a frame (from
// offset 6) with the seed in byte 3, writes its transcript line (level 3) and
// toggles bit 7 of byte 2. Key number 0 leaves the frame untouched.
void ScrambleMessage(Transcript& transcript, std::uint8_t* frame, std::uint8_t keyNumber, std::uint32_t payloadLength);

}  // namespace tarrock
