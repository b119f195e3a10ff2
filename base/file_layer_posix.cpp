// The file layer on POSIX: open/write/fsync/rename and an fsync of the folder,
// without which a rename is not on the disk after a power cut.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_layer.h"

namespace tarrock {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

int descriptor(FileHandle file) { return static_cast<int>(file.value); }

class PosixFileLayer final : public FileLayer {
public:
    std::error_code inspect(const std::filesystem::path& path, ExistingFile& out) override {
        out = ExistingFile{};
        struct stat info{};
        if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? std::error_code() : lastError();
        out.exists = true;
        out.regular = S_ISREG(info.st_mode);
        out.mode = info.st_mode & 07777;
        out.owner = info.st_uid;
        out.group = info.st_gid;
        // A file nobody may write is read-only even for root, who may write anything.
        out.writable = (info.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
        return {};
    }

    std::error_code createNew(const std::filesystem::path& path, const ExistingFile& like,
                              FileHandle& out) override {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, like.exists ? 0600 : 0666);
        if (fd < 0) return lastError();
        if (like.exists) {
            // The owner first: changing it may clear set-id bits that the mode restores.
            // Only root may give a file away; others keep what they can (the group).
            if (::fchown(fd, static_cast<uid_t>(like.owner), static_cast<gid_t>(like.group)) != 0)
                (void)!::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(like.group));
            if (::fchmod(fd, static_cast<mode_t>(like.mode)) != 0) {
                const std::error_code error = lastError();
                ::close(fd);
                ::unlink(path.c_str());
                return error;
            }
        }
        out.value = fd;
        return {};
    }

    std::error_code openAppend(const std::filesystem::path& path, FileHandle& out) override {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0) return lastError();
        out.value = fd;
        return {};
    }

    std::error_code write(FileHandle file, std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t done = ::write(descriptor(file), bytes.data(), bytes.size());
            if (done < 0 && errno == EINTR) continue;
            if (done < 0) return lastError();
            bytes.remove_prefix(static_cast<std::size_t>(done));
        }
        return {};
    }

    std::error_code sync(FileHandle file) override { return ::fsync(descriptor(file)) == 0 ? std::error_code() : lastError(); }

    std::error_code close(FileHandle file) override {
        return ::close(descriptor(file)) == 0 ? std::error_code() : lastError();
    }

    std::error_code replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
    }

    std::error_code syncDirectory(const std::filesystem::path& folder) override {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return lastError();
        const std::error_code error = ::fsync(fd) == 0 ? std::error_code() : lastError();
        ::close(fd);
        return error;
    }

    void remove(const std::filesystem::path& path) override { ::unlink(path.c_str()); }
};

}  // namespace

const std::string_view kTextLineEnd = "\n";

FileLayer& systemFileLayer() {
    static PosixFileLayer layer;  // no state: shared by every writer and thread
    return layer;
}

}  // namespace tarrock
