/*
 * POSIX platform calls: calendar time through reentrant localtime_r, process id through getpid.
 */
#include <unistd.h>

#include "base/platform.h"

namespace tarrock {

std::tm localCalendarTime(std::time_t seconds) {
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return tm;
}

long currentProcessId() { return static_cast<long>(::getpid()); }

}  // namespace tarrock
