#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/platform.h"

using namespace tarrock;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct AtomicFileTest : ::testing::Test {
    AtomicFileTest() { fs::create_directories(dir); }
    ~AtomicFileTest() override { fs::remove_all(dir); }
    fs::path dir = fs::temp_directory_path() / ("tarrock-atomic-" + std::to_string(tarrock::currentProcessId()));
};

}  // namespace

TEST_F(AtomicFileTest, CommitReplacesTheTargetAndLeavesNoTemporary) {
    const fs::path target = dir / "out.cfg";
    std::ofstream(target) << "old";
    ASSERT_TRUE(writeFileAtomically(target, "new contents"));
    EXPECT_EQ(slurp(target), "new contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, AbandonedWriteKeepsThePreviousFile) {
    const fs::path target = dir / "out.cfg";
    std::ofstream(target) << "old";
    {
        AtomicFile file(target);
        file.write("half of it");
    }
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFileTest, MissingFolderFails) {
    EXPECT_FALSE(writeFileAtomically(dir / "nope" / "out.cfg", "x"));
}
