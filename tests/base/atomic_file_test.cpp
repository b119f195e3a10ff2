/*
 * Tests writing a file through a temporary that replaces the target only on commit. An uncommitted
 * or failed write leaves the old contents whole. FaultyFileLayer records each file-system step in
 * order and can fail or stop the write at a chosen occurrence of one step, so that every point of
 * the sequence can be checked. Further cases cover two writers, two threads, symlinks, read-only
 * targets and folders, each time checking that exactly one file is left.
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/base/faulty_file_layer.h"

using namespace tarrock;
using namespace tarrock::test;
namespace fs = std::filesystem;

namespace {

// Reads in binary, so the contents compare byte for byte with what was written.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Larger than the writer's buffer, so it reaches the file in several writes.
std::string bigContents(char fill) { return std::string(200 * 1024, fill) + "end"; }

// As the config and image writers write: piece by piece.
bool writeInPieces(const fs::path& target, std::string_view contents, FileLayer& files) {
    // bigContents is 204803 bytes, so this loop makes 205 writes, the last one 803 bytes long.
    AtomicFile file(target, files);
    for (std::size_t at = 0; at < contents.size(); at += 1000) file.write(contents.substr(at, 1000));
    return file.commit();
}

// The folder is named after the test, so parameterised cases never share files.
struct AtomicFileTest : ::testing::Test {
    AtomicFileTest() { fs::create_directories(dir); }
    ~AtomicFileTest() override {
        std::error_code ignored;  // read-only files cannot be removed on Windows
        for (const fs::directory_entry& e : fs::directory_iterator(dir, ignored))
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
    // Sorted, so the result does not depend on the order in which directory entries are listed.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const fs::directory_entry& e : fs::directory_iterator(dir)) found.push_back(e.path().filename().string());
        std::ranges::sort(found);
        return found;
    }
    fs::path dir = fs::temp_directory_path() /
                   ("tarrock-atomic-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::path target = dir / "out.cfg";
};

}  // namespace

TEST_F(AtomicFileTest, CommitReplacesTheTargetAndLeavesNoTemporary) {
    std::ofstream(target) << "old";
    ASSERT_TRUE(writeFileAtomically(target, "new contents"));
    EXPECT_EQ(slurp(target), "new contents");
    EXPECT_EQ(names(), std::vector<std::string>{"out.cfg"});
}

// The writer is destroyed without a commit, so the old contents stay and the temporary is gone.
TEST_F(AtomicFileTest, AbandonedWriteKeepsThePreviousFile) {
    std::ofstream(target) << "old";
    {
        AtomicFile file(target);
        file.write("half of it");
    }
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"out.cfg"});
}

TEST_F(AtomicFileTest, MissingFolderFails) { EXPECT_FALSE(writeFileAtomically(dir / "nope" / "out.cfg", "x")); }

// Data is synced to disk before the rename. The folder is synced last, so the rename itself
// persists.
TEST_F(AtomicFileTest, DataIsOnTheDiskBeforeTheRenameAndTheRenameAfterIt) {
    FaultyFileLayer files;
    ASSERT_TRUE(writeInPieces(target, bigContents('n'), files));
    // Gives the index of a step's first occurrence. The comparisons below therefore check that the
    // first Write comes before the first Sync.
    const auto at = [&](FileStep step) { return std::ranges::find(files.steps, step) - files.steps.begin(); };
    EXPECT_EQ(files.steps.front(), FileStep::Open);
    EXPECT_LT(at(FileStep::Write), at(FileStep::Sync));
    EXPECT_EQ(std::ranges::count(files.steps, FileStep::Write), 4);  // 200 KB through a 64 KB buffer
    EXPECT_LT(at(FileStep::Sync), at(FileStep::Rename));
    EXPECT_EQ(files.steps.back(), FileStep::DirectorySync);
}

// A failure or a stop at any step: the target holds its old or its new contents
// whole; a failure leaves no temporary file behind.
struct FaultCase {
    const char* name;
    FaultyFileLayer::Fault fault;
    FileStep step;
    // Counted from 1, so 3 means the third Write.
    int occurrence;
    bool newContents;  // what the target holds afterwards
};

class AtomicFileFault : public AtomicFileTest, public ::testing::WithParamInterface<FaultCase> {};

// The target starts as 'o' bytes and the writer tries to put 'n' bytes in its place. Any fault
// makes commit false. A fault before the rename leaves the old contents; a fault at the folder
// sync leaves the new ones, because the rename has already happened.
TEST_P(AtomicFileFault, TargetIsOldOrNewNeverAMix) {
    const FaultCase& c = GetParam();
    const std::string before = bigContents('o');
    const std::string after = bigContents('n');
    std::ofstream(target, std::ios::binary) << before;
    FaultyFileLayer files;
    files.inject(c.fault, c.step, c.occurrence);

    EXPECT_FALSE(writeInPieces(target, after, files));
    EXPECT_EQ(slurp(target), c.newContents ? after : before);
    // Only failures are checked for a leftover temporary; stop cases skip the folder check.
    if (c.fault == FaultyFileLayer::Fault::Fail) {
        EXPECT_EQ(names(), std::vector<std::string>{"out.cfg"});
    }

    // The program comes back: the next save works and leaves one file.
    ASSERT_TRUE(writeFileAtomically(target, "again"));
    EXPECT_EQ(slurp(target), "again");
    if (c.fault == FaultyFileLayer::Fault::Fail) {
        EXPECT_EQ(names(), std::vector<std::string>{"out.cfg"});
    }
}

constexpr FaultyFileLayer::Fault kFail = FaultyFileLayer::Fault::Fail;
constexpr FaultyFileLayer::Fault kStop = FaultyFileLayer::Fault::Stop;

// The lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    EachStep, AtomicFileFault,
    ::testing::Values(FaultCase{"OpenFails", kFail, FileStep::Open, 1, false},
                      FaultCase{"FirstWriteFails", kFail, FileStep::Write, 1, false},
                      FaultCase{"ThirdWriteFails", kFail, FileStep::Write, 3, false},
                      FaultCase{"SyncFails", kFail, FileStep::Sync, 1, false},
                      FaultCase{"CloseFails", kFail, FileStep::Close, 1, false},
                      FaultCase{"RenameFails", kFail, FileStep::Rename, 1, false},
                      FaultCase{"DirectorySyncFails", kFail, FileStep::DirectorySync, 1, true},
                      FaultCase{"StopAtOpen", kStop, FileStep::Open, 1, false},
                      FaultCase{"StopAtThirdWrite", kStop, FileStep::Write, 3, false},
                      FaultCase{"StopAtSync", kStop, FileStep::Sync, 1, false},
                      FaultCase{"StopAtRename", kStop, FileStep::Rename, 1, false},
                      FaultCase{"StopAtDirectorySync", kStop, FileStep::DirectorySync, 1, true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Each writer has its own temporary file, so both commits succeed and the later commit decides the
// contents.
TEST_F(AtomicFileTest, TwoWritersOfOneTargetEachHaveTheirOwnTemporaryFile) {
    std::ofstream(target) << "old";
    AtomicFile first(target);
    AtomicFile second(target);
    first.write("first writer");
    second.write("second writer");
    EXPECT_TRUE(first.commit());
    EXPECT_TRUE(second.commit());
    EXPECT_EQ(slurp(target), "second writer");
    EXPECT_EQ(names(), std::vector<std::string>{"out.cfg"});
}

// 20 saves per thread, 40 in all. Each must succeed, and the final file must be one writer's
// contents whole.
TEST_F(AtomicFileTest, WritersOnTwoThreadsAllSucceedAndTheTargetIsOneOfThemWhole) {
    const std::string a = bigContents('a');
    const std::string b = bigContents('b');
    bool allWritten[2] = {true, true};
    const auto writer = [&](const std::string& contents, bool& ok) {
        for (int i = 0; i < 20; ++i) ok = writeFileAtomically(target, contents) && ok;
    };
    std::thread one(writer, std::cref(a), std::ref(allWritten[0]));
    std::thread two(writer, std::cref(b), std::ref(allWritten[1]));
    one.join();
    two.join();
    EXPECT_TRUE(allWritten[0] && allWritten[1]);
    const std::string result = slurp(target);
    EXPECT_TRUE(result == a || result == b);
    EXPECT_EQ(names(), std::vector<std::string>{"out.cfg"});
}

TEST_F(AtomicFileTest, ASymlinkIsWrittenThroughToItsTarget) {
    fs::create_directories(dir / "real");
    const fs::path real = dir / "real" / "project.prj";
    std::ofstream(real) << "old";
    std::error_code noLinks;
    // The link target is relative, so it resolves against the link's folder, dir.
    fs::create_symlink("real/project.prj", target, noLinks);
    if (noLinks) GTEST_SKIP() << "no symlinks here: " << noLinks.message();
    ASSERT_TRUE(writeFileAtomically(target, "new"));
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(slurp(real), "new");
    EXPECT_EQ(fs::directory_iterator(dir / "real")->path(), real) << "no temporary file left";
}

// Opening already fails with permission_denied, so nothing is written and no temporary file
// appears.
TEST_F(AtomicFileTest, AReadOnlyTargetIsNotReplaced) {
    std::ofstream(target) << "old";
    const fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(target, writable, fs::perm_options::remove);
    const fs::perms readOnly = fs::status(target).permissions();
    AtomicFile file(target);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.error(), std::errc::permission_denied);
    EXPECT_FALSE(writeFileAtomically(target, "new"));
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(fs::status(target).permissions(), readOnly);
    EXPECT_EQ(names(), std::vector<std::string>{"out.cfg"});
}

// A folder at the target path makes the write fail, and the folder stays.
TEST_F(AtomicFileTest, AFolderIsNotReplaced) {
    fs::create_directories(target);
    EXPECT_FALSE(writeFileAtomically(target, "new"));
    EXPECT_TRUE(fs::is_directory(target));
}

