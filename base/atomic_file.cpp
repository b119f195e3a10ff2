#include "base/atomic_file.h"

#include <random>

namespace tarrock {

namespace {

// Bytes gathered before they go to the file.
constexpr std::size_t kBufferSize = 64 * 1024;
// Links followed before a loop is assumed (the usual system limit).
constexpr int kMostLinks = 40;
// Temporary names tried before giving up; a clash of random names is already rare.
constexpr int kNameAttempts = 16;

// The file a write to `path` reaches: symlinks followed, a dangling one to the file
// it would create.
std::filesystem::path followLinks(std::filesystem::path path, std::error_code& error) {
    for (int links = 0; links < kMostLinks; ++links) {
        std::error_code missing;  // a missing file is no error: it is created
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, missing))) return path;
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) return path;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return path;
}

// "<name>.tmp-<16 hex digits>" beside the target, random per writer.
std::filesystem::path temporaryName(const std::filesystem::path& target, std::random_device& random) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix = ".tmp-";
    for (int i = 0; i < 4; ++i) {
        const unsigned word = random();
        for (int shift = 0; shift < 16; shift += 4) suffix += kDigits[(word >> shift) & 0xF];
    }
    std::filesystem::path temp = target;
    temp += suffix;
    return temp;
}

}  // namespace

AtomicFile::AtomicFile(const std::filesystem::path& target, FileLayer& files) : files_(files) {
    target_ = followLinks(target, error_);
    ExistingFile existing;
    if (!check(error_) || !check(files_.inspect(target_, existing))) return;
    if (existing.exists && !existing.regular) {
        error_ = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    if (existing.exists && !existing.writable) {
        error_ = std::make_error_code(std::errc::permission_denied);
        return;
    }
    std::random_device random;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        temp_ = temporaryName(target_, random);
        error_ = files_.createNew(temp_, existing, handle_);
        if (error_ != std::errc::file_exists) break;
    }
    if (error_) handle_ = FileHandle{};
    else buffer_.reserve(kBufferSize);
}

AtomicFile::~AtomicFile() {
    if (!committed_) discard();
}

bool AtomicFile::check(std::error_code error) {
    if (error && !error_) error_ = error;
    return !error_;
}

void AtomicFile::discard() {
    if (!handle_.valid()) return;
    files_.close(handle_);
    handle_ = FileHandle{};
    files_.remove(temp_);
}

void AtomicFile::flushBuffer() {
    if (handle_.valid() && good() && !buffer_.empty()) check(files_.write(handle_, buffer_));
    buffer_.clear();
}

void AtomicFile::write(std::string_view bytes) {
    if (!handle_.valid() || !good()) return;
    if (buffer_.size() + bytes.size() > kBufferSize) flushBuffer();
    if (bytes.size() >= kBufferSize) check(files_.write(handle_, bytes));
    else buffer_.append(bytes);
}

bool AtomicFile::commit() {
    if (committed_) return good();
    if (!handle_.valid()) return false;
    flushBuffer();
    if (!good() || !check(files_.sync(handle_))) {
        discard();
        return false;
    }
    const FileHandle closing = handle_;
    handle_ = FileHandle{};
    if (!check(files_.close(closing)) || !check(files_.replace(temp_, target_))) {
        files_.remove(temp_);
        return false;
    }
    committed_ = true;
    // The rename is on the disk only once the folder is.
    return check(files_.syncDirectory(folderOf(target_)));
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, FileLayer& files) {
    AtomicFile file(target, files);
    file.write(bytes);
    return file.commit();
}

}  // namespace tarrock
