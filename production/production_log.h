#pragma once
// The monthly production log "prodlog\prodlog-YYYY-M.log": one line per good unit,
// appended and synced to the disk before the unit counts as done, so neither a
// crash nor a power cut loses a unit that was reported finished.

#include <filesystem>
#include <string_view>

#include "base/clock.h"
#include "base/file_layer.h"

namespace tarrock {

class ProductionLog {
public:
    explicit ProductionLog(FileLayer& files = systemFileLayer()) : files_(files) {}
    ~ProductionLog() { close(); }
    ProductionLog(const ProductionLog&) = delete;
    ProductionLog& operator=(const ProductionLog&) = delete;

    // "<appDir>/prodlog/prodlog-<year>-<month>.log", year and month of `now` in
    // local time without leading zeros ("prodlog-2020-3.log").
    static std::filesystem::path fileName(const std::filesystem::path& appDir, WallTime now);

    // Opens `path` for appending (closing any open log first), creating its folder
    // when missing. False when it cannot be opened; the log is then closed.
    bool open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return file_.valid(); }
    const std::filesystem::path& path() const { return path_; }

    // Appends `line` and the platform's line end and syncs them to the disk;
    // nothing happens when the log is closed. False when the write or the sync
    // failed.
    bool writeLine(std::string_view line);

private:
    FileLayer& files_;
    FileHandle file_;
    std::filesystem::path path_;
};

}  // namespace tarrock
