/*
 * Implements the test platform functions with POSIX calls: TZ and tzset for the time zone, mkdtemp
 * for temporary folders, and RLIMIT_FSIZE for the file-size limit. FileSizeLimit saves the soft
 * limit and the old SIGXFSZ handler when it is built, and puts both back when it is destroyed.
 * Nested limits must therefore end in the reverse order of their creation.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "tests/platform/test_platform.h"

namespace tarrock::test {

// tzset makes the C library read TZ again, so later localtime and mktime calls use the new zone.
void useTimeZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

std::filesystem::path makeTemporaryDirectory(const std::string& prefix) {
    // mkdtemp replaces the six trailing X characters in place, so `pattern` becomes the path of
    // the created folder. data() gives it the writable buffer it needs.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    return pattern;
}

// Root passes folder permission bits, so only a non-zero effective user id sees a read-only folder
// refuse files.
bool folderPermissionsHold() { return ::geteuid() != 0; }

bool fileSizeLimitExists() { return true; }

FileSizeLimit::FileSizeLimit(std::uintmax_t bytes) {
    rlimit limit{};
    // Only the soft limit changes, and the hard limit read here is written back unchanged.
    getrlimit(RLIMIT_FSIZE, &limit);
    saved_ = limit.rlim_cur;
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    // The limits are read again so that the current hard limit stays as it is. Only the soft limit
    // returns to the saved value.
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = saved_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler_);
}

std::filesystem::path programBesideThisOne(const std::string& name) {
    // /proc/self/exe links to the running executable, and its folder joined with `name` gives the
    // sibling program.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

}  // namespace tarrock::test
