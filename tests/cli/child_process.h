#pragma once
// Programs of this project run as child processes by the run tests and the run
// benchmark: started without a shell in a working directory (posix_spawn, or
// CreateProcess on Windows), their output kept in files, waited for with a bound
// (a pidfd polled or the process handle waited on, no sleeping loop), and killed if
// still running when the object goes. The simulator's side is Linux only.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarrock::test {

class ChildProcess {
public:
    // Runs argv[0] (a path) with `argv` in `workDir`; stdin reads /dev/null,
    // stdout and stderr go to `out` and `err` (truncated first). Throws
    // std::runtime_error when it cannot be started.
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                 const std::filesystem::path& out, const std::filesystem::path& err);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Sends `sig` (on Windows, where there are no signals, ends the process with
    // the exit code 128 + `sig`).
    void signal(int sig);
    // The exit code (128 + the signal when one ended it), or nothing when the
    // process is still running after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit);

private:
    std::intptr_t process_ = -1;  // the pid, or the process handle on Windows
    int pidfd_ = -1;
    std::optional<int> status_;
};

// Waits until the file `path` contains `text` or `limit` has passed, looking again
// whenever a file of its folder changes (inotify) rather than on a timer.
bool waitForText(const std::filesystem::path& path, const std::string& text, std::chrono::milliseconds limit);

// tarrock-sim on a pseudo-terminal reached through the symbolic link `link`; its
// output goes to files beside the link. Stopped with SIGTERM (so that it dumps
// what it was asked to) by stop() or at the end.
class SimProgram {
public:
    SimProgram(const std::string& program, const std::filesystem::path& link, std::vector<std::string> options);
    ~SimProgram();
    // Ends the program and returns its exit code (nothing: it did not end in time).
    std::optional<int> stop();
    const std::filesystem::path& link() const { return link_; }

private:
    std::filesystem::path link_;
    std::optional<ChildProcess> process_;
};

}  // namespace tarrock::test
