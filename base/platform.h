#pragma once
// The few operating system services shared code needs, one file per platform.

#include <ctime>
#include <string_view>

namespace tarrock {

// The local calendar time of `seconds` (thread-safe).
std::tm localCalendarTime(std::time_t seconds);

// This process's id, which keeps temporary file names of concurrent programs apart.
long currentProcessId();

// How our text files end their lines when written byte for byte: "\r\n" on Windows,
// "\n" elsewhere (text-mode streams turn "\n" into it themselves).
std::string_view lineEnd();

}  // namespace tarrock
