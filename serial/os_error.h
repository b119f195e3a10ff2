#pragma once
// How an operating system error number reads in an ESerialPort message; each
// platform's backend file defines it.

#include <string>

namespace tarrock {

// " (error 2: No such file or directory)" on POSIX, " (win error code: 2: The system
// cannot find the file specified.)" on Windows.
std::string osErrorSuffix(int osError);

}  // namespace tarrock
