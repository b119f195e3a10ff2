#pragma once
// Our text files and console output end their lines as the platform does (CR LF on
// Windows); tests compare the text with "\n" line ends.

#include <string>

namespace tarrock::test {

inline std::string withLfLineEnds(std::string text) {
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    return text;
}

}  // namespace tarrock::test
