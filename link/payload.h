#pragma once
// Multi-byte fields of command payloads and replies: flash addresses travel
// little-endian, configuration addresses and sizes big-endian.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarrock::payload {

// Appends the low `bytes` bytes of `value`, least significant first.
inline void putLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Appends the low `bytes` bytes of `value`, most significant first.
inline void putBE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads `bytes` bytes from `at`; the caller has checked that they are there.
inline std::uint32_t getLE(std::span<const std::uint8_t> data, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | data[at + static_cast<std::size_t>(i)];
    return value;
}

inline std::uint32_t getBE(std::span<const std::uint8_t> data, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | data[at + static_cast<std::size_t>(i)];
    return value;
}

}  // namespace tarrock::payload
