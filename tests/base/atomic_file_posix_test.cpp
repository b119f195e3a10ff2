// What replacing a file keeps and refuses on POSIX: mode bits, owner, devices.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/atomic_file.h"

using namespace tarrock;
namespace fs = std::filesystem;

namespace {

// Each test gets its own folder, named after the process id. It is created before the test and
// removed with everything in it afterwards.
struct AtomicFilePosix : ::testing::Test {
    AtomicFilePosix() { fs::create_directories(dir); }
    ~AtomicFilePosix() override { fs::remove_all(dir); }
    fs::path dir = fs::temp_directory_path() / ("tarrock-atomic-posix-" + std::to_string(::getpid()));
    fs::path target = dir / "out.cfg";
};

}  // namespace

// Replacing a file keeps its mode, 0640, and, when the test runs as root, the owner and group set
// here. Only root may hand a file to another user, so ownership is checked only then.
TEST_F(AtomicFilePosix, TheNewFileKeepsTheOldPermissionsAndOwner) {
    std::ofstream(target) << "old";
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(target, mode);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 4321, 8765), 0);
    }
    ASSERT_TRUE(writeFileAtomically(target, "new"));
    EXPECT_EQ(fs::status(target).permissions(), mode);
    struct stat info{};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    if (root) {
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 8765u);
    }
}

TEST_F(AtomicFilePosix, ANewFileGetsTheUsualPermissions) {
    ASSERT_TRUE(writeFileAtomically(target, "new"));
    // umask has no read-only form, so the mask is read by setting 022 and then put back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat info{};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // A file that did not exist gets 0666 minus the umask; with mask 022 that is 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

// A link to /dev/null must not be written through or replaced, and the device stays a character
// device.
TEST_F(AtomicFilePosix, ADeviceIsNotReplaced) {
    fs::create_symlink("/dev/null", dir / "null");
    EXPECT_FALSE(writeFileAtomically(dir / "null", "new"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}
