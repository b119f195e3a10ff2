/*
 * Names the monthly log file and keeps one appended log file open through a FileLayer, syncing
 * each line to disk. A line is written only after open has succeeded.
 */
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
    // The FileLayer calls are treated as failed when they return a true value.
    if (files_.openAppend(path, file_)) {
        file_ = FileHandle{};
        return false;
    }
    // A log file created just now exists after a power cut only once its folder is synced.
    if (files_.syncDirectory(folderOf(path))) {
        // close also clears path_, so a log that failed to open reports an empty path.
        close();
        return false;
    }
    path_ = path;
    return true;
}

void ProductionLog::close() {
    if (file_.valid()) files_.close(file_);
    file_ = FileHandle{};
    path_.clear();
}

bool ProductionLog::writeLine(std::string_view line) {
    // A closed log drops the line and reports success, so WriteProductionLogLine logs no error
    // when no log file is open.
    if (!file_.valid()) return true;
    std::string text(line);
    text += kTextLineEnd;
    return !files_.write(file_, text) && !files_.sync(file_);
}

}  // namespace tarrock
