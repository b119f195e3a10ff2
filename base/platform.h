#pragma once
// The few operating system services shared code needs, one file per platform.

#include <ctime>

namespace tarrock {

// The local calendar time of `seconds` (thread-safe).
std::tm localCalendarTime(std::time_t seconds);

// This process's id, which keeps temporary file names of concurrent programs apart.
long currentProcessId();

}  // namespace tarrock
