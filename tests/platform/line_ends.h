#pragma once
// Our text files and console output end their lines as the platform does (CR LF on
// Windows); tests compare the text with "\n" line ends.

#include <sstream>
#include <string>
#include <vector>

namespace tarrock::test {

inline std::string withLfLineEnds(std::string text) {
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    return text;
}

// The lines of a text, whichever of the two line ends it uses.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(withLfLineEnds(text));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace tarrock::test
