#pragma once
// The operating system's file calls behind every durable write: replacing a file
// (AtomicFile) and appending synced lines (the production log). One implementation
// per platform (file_layer_posix.cpp, file_layer_win32.cpp); tests put a layer in
// between that fails or stops at any step.
//
// Every call reports failure as an error code and has no effect beyond what the
// platform call did. The system's layer keeps no state, so any thread may use it.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tarrock {

// An open file of a layer: a POSIX descriptor or a Win32 handle.
struct FileHandle {
    std::intptr_t value = -1;
    bool valid() const { return value != -1; }
};

// What replacing a file must respect of the file that is there now.
struct ExistingFile {
    bool exists = false;
    bool regular = true;         // a folder or a device is never replaced
    bool writable = true;        // a read-only file is never replaced
    std::uint32_t mode = 0;      // permissions (POSIX mode bits, Win32 attributes)
    std::int64_t owner = -1;     // POSIX user and group; -1 where unknown
    std::int64_t group = -1;
};

class FileLayer {
public:
    virtual ~FileLayer() = default;

    // The file at `path` (not following a final symlink is the caller's business).
    virtual std::error_code inspect(const std::filesystem::path& path, ExistingFile& out) = 0;
    // Creates `path` for writing; fails with std::errc::file_exists when anything
    // is there. Gives it `like`'s permissions (and owner where the process may)
    // when `like.exists`, else the platform's defaults for a new file.
    virtual std::error_code createNew(const std::filesystem::path& path, const ExistingFile& like,
                                      FileHandle& out) = 0;
    // Opens `path` for appending, creating it when missing.
    virtual std::error_code openAppend(const std::filesystem::path& path, FileHandle& out) = 0;
    // Writes all of `bytes` (short writes are continued).
    virtual std::error_code write(FileHandle file, std::string_view bytes) = 0;
    // Puts the file's data on the disk.
    virtual std::error_code sync(FileHandle file) = 0;
    virtual std::error_code close(FileHandle file) = 0;
    // Renames `from` over `to` in one step: `to` is either the old or the new file.
    virtual std::error_code replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Puts the folder's entries on the disk (a rename or a new file in it).
    virtual std::error_code syncDirectory(const std::filesystem::path& folder) = 0;
    virtual void remove(const std::filesystem::path& path) = 0;
};

// The platform's layer.
FileLayer& systemFileLayer();

// The platform's line end for text files people read ("\r\n" on Windows), where
// the layer writes bytes as they are.
extern const std::string_view kTextLineEnd;

// The folder that holds `path` ("." for a bare name), for syncDirectory().
inline std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace tarrock
