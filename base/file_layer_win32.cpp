// The file layer on Windows: CreateFileW/WriteFile/FlushFileBuffers and a rename
// with MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which
// returns only once the rename is on the disk; there is no folder to sync.
#include <windows.h>

#include <algorithm>

#include "base/file_layer.h"

namespace tarrock {

namespace {

std::error_code lastError() {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return std::make_error_code(std::errc::file_exists);
    return {static_cast<int>(error), std::system_category()};
}

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

std::error_code opened(HANDLE handle, FileHandle& out) {
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    out.value = reinterpret_cast<std::intptr_t>(handle);
    return {};
}

// The attributes a replacement keeps; the rest (read-only, compression, ...) are
// the file system's or refused before.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr int kReplaceAttempts = 50;
constexpr DWORD kReplaceRetryMs = 10;

class Win32FileLayer final : public FileLayer {
public:
    std::error_code inspect(const std::filesystem::path& path, ExistingFile& out) override {
        out = ExistingFile{};
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
            return {static_cast<int>(error), std::system_category()};
        }
        out.exists = true;
        out.regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
        out.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
        out.mode = attributes;
        return {};
    }

    std::error_code createNew(const std::filesystem::path& path, const ExistingFile& like,
                              FileHandle& out) override {
        const DWORD kept = like.exists ? like.mode & kKeptAttributes : 0;
        return opened(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, nullptr),
                      out);
    }

    std::error_code openAppend(const std::filesystem::path& path, FileHandle& out) override {
        return opened(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr),
                      out);
    }

    std::error_code write(FileHandle file, std::string_view bytes) override {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD done = 0;
            if (!::WriteFile(handleOf(file), bytes.data(), chunk, &done, nullptr)) return lastError();
            bytes.remove_prefix(done);
        }
        return {};
    }

    std::error_code sync(FileHandle file) override {
        return ::FlushFileBuffers(handleOf(file)) ? std::error_code() : lastError();
    }

    std::error_code close(FileHandle file) override {
        return ::CloseHandle(handleOf(file)) ? std::error_code() : lastError();
    }

    // Another writer replacing the same file, or a reader (a virus scanner, an
    // editor) holding it open for a moment, makes the rename fail for that moment:
    // it is tried again for up to half a second before it counts as failed.
    std::error_code replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        for (int attempt = 1;; ++attempt) {
            if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return {};
            const DWORD error = ::GetLastError();
            const bool busy = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
            if (!busy || attempt == kReplaceAttempts) return {static_cast<int>(error), std::system_category()};
            ::Sleep(kReplaceRetryMs);
        }
    }

    // MOVEFILE_WRITE_THROUGH has put the rename on the disk already.
    std::error_code syncDirectory(const std::filesystem::path&) override { return {}; }

    void remove(const std::filesystem::path& path) override { ::DeleteFileW(path.c_str()); }
};

}  // namespace

const std::string_view kTextLineEnd = "\r\n";

FileLayer& systemFileLayer() {
    static Win32FileLayer layer;  // no state: shared by every writer and thread
    return layer;
}

}  // namespace tarrock
