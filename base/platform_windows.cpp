/*
 * Windows platform calls: calendar time through localtime_s into a zeroed tm, process id through
 * GetCurrentProcessId.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "base/platform.h"

namespace tarrock {

std::tm localCalendarTime(std::time_t seconds) {
    std::tm tm{};
    localtime_s(&tm, &seconds);
    return tm;
}

long currentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

}  // namespace tarrock
