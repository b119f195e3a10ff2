#pragma once
// Writing a file so that a failure never leaves it truncated or half-written: the
// bytes go to a temporary file beside the target, which replaces the target only
// when everything has been written and closed without error.

#include <filesystem>
#include <fstream>
#include <string_view>

namespace tarrock {

class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();  // removes the temporary file unless commit() succeeded
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Whether the temporary file could be created.
    bool isOpen() const { return out_.is_open(); }
    std::ofstream& stream() { return out_; }
    void write(std::string_view bytes) { out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); }

    // Flushes, closes and renames into place; false (target untouched) on any error.
    bool commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::ofstream out_;
    bool committed_ = false;
};

// Writes `bytes` to `target` through an AtomicFile.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace tarrock
