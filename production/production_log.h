#pragma once
// The monthly production log "prodlog\prodlog-YYYY-M.log": one line per good unit,
// appended and flushed as it is written so a crash loses nothing already logged.

#include <filesystem>
#include <fstream>
#include <string_view>

#include "base/clock.h"

namespace tarrock {

class ProductionLog {
public:
    // "<appDir>/prodlog/prodlog-<year>-<month>.log", year and month of `now` in
    // local time without leading zeros ("prodlog-2020-3.log").
    static std::filesystem::path fileName(const std::filesystem::path& appDir, WallTime now);

    // Opens `path` for appending (closing any open log first), creating its folder
    // when missing. False when it cannot be opened; the log is then closed.
    bool open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return file_.is_open(); }
    const std::filesystem::path& path() const { return path_; }

    // Appends `line` and a line end; nothing happens when the log is closed.
    // False when the write failed.
    bool writeLine(std::string_view line);

private:
    std::ofstream file_;
    std::filesystem::path path_;
};

}  // namespace tarrock
