/*
 * Holds the memo's lines. addLine always starts a fresh line, while appendText continues the last
 * line until a '\n' has ended it. clear resets both the lines and that ended state.
 */
#include "app/memo_lines.h"

#include <algorithm>

namespace tarrock {

void MemoLines::addLine(std::string line) {
    lines_.push_back(std::move(line));
    lineEnded_ = false;
}

void MemoLines::appendText(std::string_view text) {
    // Example: "ab\nc" appends "ab" to the last line, marks it ended, then starts the new line
    // "c". Consecutive '\n' add no empty lines.
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        if (end > 0) {
            if (lineEnded_ || lines_.empty())
                lines_.emplace_back(text.substr(0, end));
            else
                lines_.back().append(text.substr(0, end));
            lineEnded_ = false;
        }
        if (end < text.size()) lineEnded_ = true;
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

void MemoLines::clear() {
    lines_.clear();
    lineEnded_ = false;
}

}  // namespace tarrock
