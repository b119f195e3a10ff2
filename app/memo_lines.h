#pragma once
// The memo's text as a list of lines, with echoed text appended as the transcript
// hands it over (TranscriptView::appendTranscriptText): '\n' ends the last line,
// and the next line starts only once text follows.

#include <string>
#include <string_view>
#include <vector>

namespace tarrock {

class MemoLines {
public:
    const std::vector<std::string>& lines() const { return lines_; }
    bool empty() const { return lines_.empty(); }
    std::size_t size() const { return lines_.size(); }
    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }
    const std::string& operator[](std::size_t i) const { return lines_[i]; }

    void addLine(std::string line);
    void appendText(std::string_view text);
    void clear();

private:
    std::vector<std::string> lines_;
    bool lineEnded_ = false;  // the last line was ended by echoed text
};

}  // namespace tarrock
