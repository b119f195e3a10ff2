/*
 * On Linux, reads the terminal's termios2 block, replaces only its speed fields and writes it
 * back; currentBaudRate reads c_ospeed the same way. Elsewhere both fail with errno EINVAL.
 */
#include "serial/arbitrary_baud.h"

#include <cerrno>

#if defined(__linux__)
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace tarrock {

#if defined(__linux__)

bool setArbitraryBaudRate(int fd, std::uint32_t bitsPerSecond) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    // BOTHER in both speed fields makes the driver take c_ispeed and c_ospeed as plain rates.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = bitsPerSecond;
    t.c_ospeed = bitsPerSecond;
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

std::uint32_t currentBaudRate(int fd) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return 0;
    return t.c_ospeed;
}

#else

bool setArbitraryBaudRate(int, std::uint32_t) {
    errno = EINVAL;
    return false;
}

std::uint32_t currentBaudRate(int) {
    errno = EINVAL;
    return 0;
}

#endif

}  // namespace tarrock
