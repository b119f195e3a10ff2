/*
 * Checks that readWholeFile returns a file's bytes only up to a byte limit, and refuses a larger
 * file, a missing path, a folder or an endless device. It also checks the text of the too-large
 * message.
 */
#include "base/bounded_read.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace tarrock;
namespace fs = std::filesystem;

TEST(BoundedRead, ReadsUpToTheLimitAndRefusesMoreOrWhatIsNotAFile) {
    const fs::path dir = fs::temp_directory_path() / "tarrock-bounded-read";
    fs::create_directories(dir);
    std::ofstream(dir / "ten") << "0123456789";
    // A file of exactly the limit is read: ten bytes against a limit of 10, but 9 gives TooLarge.
    EXPECT_EQ(readWholeFile(dir / "ten", 10).bytes, "0123456789");
    EXPECT_EQ(readWholeFile(dir / "ten", 9).result, WholeFile::Result::TooLarge);
    EXPECT_EQ(readWholeFile(dir / "missing", 10).result, WholeFile::Result::CannotOpen);
    EXPECT_EQ(readWholeFile(dir, 10).result, WholeFile::Result::CannotOpen);
    // /dev/zero never ends, so it must be refused rather than read to the limit; the check is
    // skipped where the device is absent.
    if (fs::exists("/dev/zero")) {
        EXPECT_EQ(readWholeFile("/dev/zero", 10).result, WholeFile::Result::CannotOpen) << "endless";
    }
    EXPECT_EQ(fileTooLargeMessage("a.hex", 9), "Error: File too large: a.hex (more than 9 bytes)");
    fs::remove_all(dir);
}
