#pragma once
// What the tests need from the operating system beyond the standard library, with
// one file per platform: the tests themselves stay portable.

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarrock::test {

// Local time is `zone` ("UTC") for the rest of the process.
void useTimeZone(const char* zone);

// Creates a new, empty folder with a unique name under the system's temporary
// folder; throws std::filesystem::filesystem_error.
std::filesystem::path makeTemporaryDirectory(const std::string& prefix);

// Whether a folder without write permission refuses new files to this process (not
// for root, and not on Windows, where a folder's read-only flag does not).
bool folderPermissionsHold();

// Whether this platform can limit the size of the files a process writes.
bool fileSizeLimitExists();

// While it lives, writes beyond `bytes` fail for this process (a failed write, not
// a signal), where the platform can limit them.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uintmax_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uintmax_t saved_ = 0;
    void (*savedHandler_)(int) = nullptr;
};

// The path of the program `name` in the folder of the running test program.
std::filesystem::path programBesideThisOne(const std::string& name);

}  // namespace tarrock::test
