// The tarrock-sim program on a real pseudo-terminal, driven through the host's own
// serial port component. Real time here, but every wait is bounded and sleeps in
// poll() until something arrives.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/event_loop.h"
#include "serial/serial_port.h"
#include "tests/sim/test_host.h"

// The test's environment, passed unchanged to the spawned program.
extern char** environ;

using namespace tarrock;
using namespace tarrock::sim::test;
using namespace std::chrono_literals;

namespace {

// The bound in milliseconds for each poll() on the program's stdout. A read ends once this much
// time passes with nothing new.
constexpr int kWaitMs = 5000;

// The program with its stdout on a pipe.
class SimProgram {
public:
    // Spawns TARROCK_SIM_PROGRAM with `args` and its stdout redirected to a pipe. If the pipe
    // fails, both descriptors stay -1. If the spawn fails, pid_ is -1, but the read end is kept,
    // and reads on it see end of file at once.
    explicit SimProgram(std::vector<std::string> args) {
        int out[2];
        // O_CLOEXEC keeps both ends out of the child, except for the dup2 copy on stdout, which
        // does not inherit the flag.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // argv[0] is the program path itself.
        args.insert(args.begin(), TARROCK_SIM_PROGRAM);
        std::vector<char*> argv;
        // The pointers point into `args`, which lives until the constructor returns, past the
        // spawn call.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, TARROCK_SIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's copy of the write end is closed just above, so the child holds the only
        // writer. End of file therefore comes when the child closes stdout or exits.
        stdout_ = out[0];
    }
    // Kills and reaps a program that is still running, so no child outlives a failed test.
    ~SimProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) ::close(stdout_);
    }

    // The text the program writes to stdout until it closes it (at exit) or
    // `untilNewline` is met, waiting at most kWaitMs.
    std::string readOutput(bool untilNewline) {
        std::string text;
        pollfd p{stdout_, POLLIN, 0};
        // Each character gets a fresh wait of kWaitMs. The loop ends on a timeout, a poll error,
        // end of file or a failed read.
        while (::poll(&p, 1, kWaitMs) > 0) {
            char c;
            if (::read(stdout_, &c, 1) != 1) break;
            // The newline itself is dropped, so a printed path comes back bare.
            if (untilNewline && c == '\n') break;
            text += c;
        }
        return text;
    }

    // Sends SIGTERM and returns the exit status (the program closes stdout as it ends).
    int terminate() {
        ::kill(pid_, SIGTERM);
        // Reads to end of file first, so the program has finished writing by the time waitpid
        // reaps it.
        readOutput(false);
        int status = -1;
        ::waitpid(pid_, &status, 0);
        // Cleared so that the destructor does not signal a pid that has already been reaped.
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

}  // namespace

TEST(SimProgram, ServesALogonOnItsPseudoTerminalAndDumpsItsFlash) {
    // A directory named after this process's pid keeps runs in separate processes apart.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sim_program_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path link = dir / "unit", dumped = dir / "flash.bin";
    SimProgram program({"--password", "pw", "--protocol", "3", "--boot-ms", "10", "--power-on-ms", "20", "--link",
                        link.string(), "--dump-flash", dumped.string()});
    // The program prints the slave pseudo-terminal path as its first line, and the --link symlink
    // must point to it.
    const std::string slave = program.readOutput(true);
    ASSERT_TRUE(slave.starts_with("/dev/")) << slave;
    EXPECT_EQ(std::filesystem::read_symlink(link), slave);

    {
        SystemClock clock;
        EventLoop loop(clock);
        // The port's name resolver ignores the name it is given and opens the symlink instead.
        TCustomSerialPort port(loop, makePlatformSerialBackend(), [&](const std::string&) { return link.string(); });
        FrameHost host(loop, port);
        port.Open();
        const std::optional<Frame> announcement = host.awaitAnnouncement(5s);
        ASSERT_TRUE(announcement);
        EXPECT_EQ(announcement->type(), reply::ResetStatus);
        EXPECT_EQ(host.protocol, 3);
        EXPECT_EQ(host.transact(command::Logon, passwordBytes("pw")).type(), reply::Ack);
        // Speed code 10 moves the unit to 115200 Bd. The port switches only after this ack has
        // been read at 9600 Bd.
        ASSERT_EQ(host.transact(command::SetParameters, {10, 5, 0x43, 0x0B, 0x0D}).type(), reply::Ack);
        port.SetBaudRate(TBaudRate::br115200);
        EXPECT_EQ(host.transact(command::ChecksumRequest).type(), reply::Data);
    }

    // The host's objects are destroyed at the end of the block above, before the program is
    // terminated.
    const int status = program.terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // After a clean exit the symlink is gone and the dump holds 0x80000 bytes, which is 512 KiB.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_EQ(std::filesystem::file_size(dumped), 0x80000u);
    std::filesystem::remove_all(dir);
}

// With --units 3 and --link-prefix, each unit gets its own pseudo-terminal path, printed one per
// line. Each also gets a symlink named with the prefix and its number from 1 to 3, and a dump file
// with that number put before the extension.
TEST(SimProgram, ServesSeveralUnitsEachOnItsOwnPseudoTerminalWithItsOwnDumps) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sim_units_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path prefix = dir / "unit", dumped = dir / "flash.bin";
    SimProgram program({"--units", "3", "--link-prefix", prefix.string(), "--boot-ms", "10", "--power-on-ms", "20",
                        "--dump-flash", dumped.string()});
    std::vector<std::string> slaves;
    for (int i = 0; i < 3; ++i) slaves.push_back(program.readOutput(true));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(slaves[i].starts_with("/dev/")) << slaves[i];
        EXPECT_EQ(std::filesystem::read_symlink(prefix.string() + std::to_string(i + 1)), slaves[i]);
    }
    EXPECT_NE(slaves[0], slaves[1]);
    EXPECT_NE(slaves[1], slaves[2]);

    {
        // The second unit answers while the others are left alone.
        SystemClock clock;
        EventLoop loop(clock);
        TCustomSerialPort port(loop, makePlatformSerialBackend(), [&](const std::string&) { return slaves[1]; });
        FrameHost host(loop, port);
        port.Open();
        ASSERT_TRUE(host.awaitAnnouncement(5s));
        // This run passes no --password, and a logon with the blank-padded empty password is
        // acknowledged.
        EXPECT_EQ(host.transact(command::Logon, passwordBytes("")).type(), reply::Ack);
    }

    const int status = program.terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(prefix.string() + std::to_string(i))));
        EXPECT_EQ(std::filesystem::file_size(dir / ("flash" + std::to_string(i) + ".bin")), 0x80000u);
    }
    // With several units, no dump is written under the plain name.
    EXPECT_FALSE(std::filesystem::exists(dumped));
    std::filesystem::remove_all(dir);
}

TEST(SimProgram, RefusesALinkForSeveralUnits) {
    // --link names one path, which conflicts with several units. The program prints nothing and
    // exits with status 2.
    SimProgram program({"--units", "2", "--link", "/tmp/x"});
    EXPECT_EQ(program.readOutput(false), "");  // no path: it ends at once
    const int status = program.terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
}
