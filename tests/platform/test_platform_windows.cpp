/*
 * Implements the test platform functions for Windows. _putenv_s and _tzset set the time zone, and
 * temporary folders are named from the process id and a random number. The executable's folder
 * comes from GetModuleFileNameW. Folder permissions and file-size limits are reported as absent,
 * and FileSizeLimit does nothing, so tests must ask the two query functions before relying on
 * either.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <system_error>

#include "tests/platform/test_platform.h"

namespace tarrock::test {

void useTimeZone(const char* zone) {
    _putenv_s("TZ", zone);
    _tzset();
}

std::filesystem::path makeTemporaryDirectory(const std::string& prefix) {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // create_directory returns false with no error when the name is taken, so a clash only tries
    // another random number. Any real error throws at once, and 100 clashes in a row end with
    // file_exists.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path dir =
            base / (prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(dir, ec)) return dir;
        if (ec) throw std::filesystem::filesystem_error("create_directory", dir, ec);
    }
    throw std::filesystem::filesystem_error("create_directory", base, std::make_error_code(std::errc::file_exists));
}

bool folderPermissionsHold() { return false; }

bool fileSizeLimitExists() { return false; }

FileSizeLimit::FileSizeLimit(std::uintmax_t) {}

FileSizeLimit::~FileSizeLimit() = default;

std::filesystem::path programBesideThisOne(const std::string& name) {
    wchar_t path[MAX_PATH];
    // The returned count is the number of characters copied, so the wstring holds exactly the path
    // with no trailing terminator.
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).parent_path() / name;
}

}  // namespace tarrock::test
