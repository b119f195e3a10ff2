#include "production/production_log.h"

#include <ctime>
#include <string>

#include "base/platform.h"
#include "production/production_folders.h"

namespace tarrock {

std::filesystem::path ProductionLog::fileName(const std::filesystem::path& appDir, WallTime now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const std::tm tm = localCalendarTime(seconds);
    return appDir / kProductionLogFolder /
           ("prodlog-" + std::to_string(tm.tm_year + 1900) + "-" + std::to_string(tm.tm_mon + 1) + ".log");
}

bool ProductionLog::open(const std::filesystem::path& path) {
    close();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    file_.open(path, std::ios::out | std::ios::app);
    if (!file_.is_open()) {
        file_.clear();
        return false;
    }
    path_ = path;
    return true;
}

void ProductionLog::close() {
    if (file_.is_open()) file_.close();
    file_.clear();
    path_.clear();
}

bool ProductionLog::writeLine(std::string_view line) {
    if (!file_.is_open()) return true;
    file_.write(line.data(), static_cast<std::streamsize>(line.size()));
    file_ << '\n';
    file_.flush();
    return file_.good();
}

}  // namespace tarrock
