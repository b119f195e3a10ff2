/*
 * Runs a test program as a child process on POSIX with posix_spawn. Standard input comes from
 * /dev/null, and the output goes to files. Waits are bounded through a pidfd, and the exit status
 * is kept once the child is collected, so later waits, signals and the destructor know it has
 * ended. waitForText watches a folder with inotify until a file holds some text. SimProgram builds
 * on these to start the simulator, wait for its first output line, and stop it with SIGTERM.
 */
#include "tests/cli/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

// The POSIX process environment, passed on to the child unchanged.
extern char** environ;

namespace tarrock::test {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A passed deadline gives 0, so poll returns at once instead of getting a negative timeout,
    // which would mean no limit.
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, so a file not created yet simply does not
    // contain the text.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                           const std::filesystem::path& out, const std::filesystem::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The non-portable addchdir action makes the child start in workDir without changing the
    // test's own directory.
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    const int failed = posix_spawn(&pid, argv.at(0).c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
    process_ = pid;
    // When pidfd_open is unavailable this is -1, and wait then blocks in waitpid without its
    // limit.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

ChildProcess::~ChildProcess() {
    // Only a child not yet collected is killed and reaped, so the destructor never leaves a zombie
    // or hangs on a live one.
    if (!status_) {
        ::kill(static_cast<pid_t>(process_), SIGKILL);
        ::waitpid(static_cast<pid_t>(process_), nullptr, 0);
    }
    if (pidfd_ >= 0) ::close(pidfd_);
}

void ChildProcess::signal(int sig) {
    // No signal is sent after the status is known, because the pid may already be reused.
    if (!status_) ::kill(static_cast<pid_t>(process_), sig);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    if (status_) return status_;
    pollfd p{pidfd_, POLLIN, 0};
    // The pidfd becomes readable when the child exits; a timeout (0) or an error gives nothing and
    // keeps the child running.
    if (pidfd_ >= 0 && ::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
    int status = 0;
    const auto pid = static_cast<pid_t>(process_);
    // WNOHANG is enough once the pidfd has reported the exit; without a pidfd the call blocks
    // until the child ends.
    if (::waitpid(pid, &status, pidfd_ >= 0 ? WNOHANG : 0) != pid) return std::nullopt;
    // A child ended by SIGTERM (15) reports 143, as a shell would.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

bool waitForText(const std::filesystem::path& path, const std::string& text, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    const int fd = ::inotify_init1(IN_CLOEXEC);
    // The folder is watched, so a file that does not exist yet counts too.
    const int watch = ::inotify_add_watch(fd, path.parent_path().c_str(), IN_MODIFY | IN_CREATE);
    bool found = contents(path).find(text) != std::string::npos;
    // If the watch could not be added, only the first check above is made.
    while (!found && watch >= 0 && millisecondsLeft(deadline) > 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, millisecondsLeft(deadline)) <= 0) break;
        char events[4096];
        // Reading empties the event queue so the next poll blocks until a new change; the events
        // themselves are not looked at.
        [[maybe_unused]] const ssize_t n = ::read(fd, events, sizeof events);
        found = contents(path).find(text) != std::string::npos;
    }
    ::close(fd);
    // The result also reflects the last check made before the deadline passed.
    return found;
}

SimProgram::SimProgram(const std::string& program, const std::filesystem::path& link, std::vector<std::string> options)
    : link_(link) {
    // The command becomes: program, "--link", link, then the caller's options.
    options.insert(options.begin(), {program, "--link", link.string()});
    const std::filesystem::path dir = link.parent_path();
    // Output files sit beside the link and take its name plus ".out" or ".err".
    const std::filesystem::path out = dir / (link.filename().string() + ".out");
    process_.emplace(options, dir, out, dir / (link.filename().string() + ".err"));
    // The program prints the slave's path once its link is in place.
    if (!waitForText(out, "\n", std::chrono::seconds(10))) throw std::runtime_error(program + " did not start");
}

SimProgram::~SimProgram() { stop(); }

std::optional<int> SimProgram::stop() {
    // SIGTERM, rather than a kill, lets the program finish its work and exit with its own code.
    process_->signal(SIGTERM);
    return process_->wait(std::chrono::seconds(10));
}

}  // namespace tarrock::test
