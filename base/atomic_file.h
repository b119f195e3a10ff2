#pragma once
// Replacing a file so that neither a failure, a crash nor a power cut leaves it
// truncated or mixed: the bytes go to a temporary file of its own beside the
// target, are synced to the disk, and the temporary file is renamed over the
// target; the folder is synced after the rename. Until then the target holds its
// old contents; a failure removes the temporary file again.
//
// What the user set up is respected: a symlink is written through to the file it
// names, a read-only target (or a folder, a device) is refused, and the new file
// keeps the old one's permissions (and owner where the process may set it).
//
// Each AtomicFile has a temporary name of its own, so any number of writers (in
// one process or several, on any threads) may replace the same target at once:
// each succeeds and the target ends up holding one of their contents whole.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/file_layer.h"

namespace tarrock {

class AtomicFile {
public:
    explicit AtomicFile(const std::filesystem::path& target, FileLayer& files = systemFileLayer());
    ~AtomicFile();  // removes the temporary file unless commit() succeeded
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Whether the temporary file could be created (the target may be replaced).
    bool isOpen() const { return handle_.valid() || committed_; }
    // Whether every step so far has succeeded.
    bool good() const { return !error_; }
    // Why the write failed (empty while good()).
    std::error_code error() const { return error_; }

    void write(std::string_view bytes);

    // Writes the rest, syncs, renames into place and syncs the folder. False on any
    // failure: the target is then untouched, except when only the folder's sync
    // failed (the target may then hold the new contents).
    bool commit();

    // The file actually replaced: the target with its symlinks followed.
    const std::filesystem::path& target() const { return target_; }

private:
    bool check(std::error_code error);
    void flushBuffer();
    void discard();

    FileLayer& files_;
    std::filesystem::path target_;
    std::filesystem::path temp_;
    FileHandle handle_;
    std::string buffer_;
    std::error_code error_;
    bool committed_ = false;
};

// Writes `bytes` to `target` through an AtomicFile.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         FileLayer& files = systemFileLayer());

}  // namespace tarrock
