#pragma once
// A log file that several threads append whole lines to ("tarrock.log" of a gang):
// each line is written and flushed under one lock, so lines never interleave.

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

namespace tarrock {

class LineLog {
public:
    // Opens `path` for appending; isOpen() tells whether that worked.
    explicit LineLog(const std::filesystem::path& path) : file_(path, std::ios::out | std::ios::app) {}
    bool isOpen() const { return file_.is_open(); }
    void writeLine(std::string_view line) {
        const std::lock_guard lock(mutex_);
        file_ << line << '\n';
        file_.flush();
    }

private:
    std::mutex mutex_;
    std::ofstream file_;
};

}  // namespace tarrock
