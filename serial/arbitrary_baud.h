#pragma once
// Line speeds outside the fixed Bnnn constants of termios (14400, 56000, 128000,
// 256000 and custom rates). Linux sets them with termios2 and BOTHER; this needs
// the kernel's own termios structure, which cannot share a file with <termios.h>.

#include <cstdint>

namespace tarrock {

// Sets the input and output speed of the open terminal `fd` to `bitsPerSecond`,
// leaving every other line setting as it is. Returns false with errno set when the
// driver refuses or the platform offers no way to.
bool setArbitraryBaudRate(int fd, std::uint32_t bitsPerSecond);

// The output speed of `fd` in bits per second; 0 with errno set when unknown.
std::uint32_t currentBaudRate(int fd);

}  // namespace tarrock
