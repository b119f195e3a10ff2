/*
 * Reads a regular file whole into memory. It returns TooLarge when the reported size already
 * exceeds the limit, or when the bytes actually read pass it. It returns CannotOpen for anything
 * that is not a regular file, for a failed open and for a read error.
 */
#include "base/bounded_read.h"

#include <cstdio>
#include <memory>
#include <system_error>

namespace tarrock {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

WholeFile readWholeFile(const std::filesystem::path& path, std::uintmax_t limit) {
    WholeFile file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return file;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // When the size cannot be taken, ec stays set and the file is still read without a reserve, so
    // only the running count below enforces the limit.
    if (!ec && size > limit) {
        file.result = WholeFile::Result::TooLarge;
        return file;
    }
    const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.string().c_str(), "rb"));
    if (!in) return file;
    if (!ec) file.bytes.reserve(static_cast<std::size_t>(size));
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) {
        if (file.bytes.size() + got > limit) {
            file.bytes.clear();
            file.result = WholeFile::Result::TooLarge;
            return file;
        }
        file.bytes.append(chunk, got);
    }
    file.result = std::ferror(in.get()) ? WholeFile::Result::CannotOpen : WholeFile::Result::Read;
    return file;
}

std::string fileTooLargeMessage(const std::string& name, std::uintmax_t limit) {
    return "Error: File too large: " + name + " (more than " + std::to_string(limit) + " bytes)";
}

}  // namespace tarrock
