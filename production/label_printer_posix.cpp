// The CUPS client, run with an argument vector: no shell ever sees the file name.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/transcript.h"
#include "production/label_printer.h"

// Declared here so posix_spawnp can pass the current environment to the child.
extern char** environ;

namespace tarrock {

namespace {

// An argument as a shell user would have to type it.
std::string shown(const std::string& argument) {
    // Arguments made only of these characters are shown as they are; an empty argument is quoted,
    // giving ''.
    const bool plain =
        !argument.empty() &&
        argument.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+=.,:/@%") ==
            std::string::npos;
    if (plain) return argument;
    std::string quoted = "'";
    // An embedded quote closes the quoting, adds an escaped quote and reopens it, so it's is shown
    // as 'it'\''s'.
    for (char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A pipe whose ends are closed in the child unless duplicated onto its stdout/stderr.
struct Pipe {
    // -1 marks an end that is closed or was never opened.
    int read = -1;
    int write = -1;
    bool open() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        read = fds[0];
        write = fds[1];
        ::fcntl(read, F_SETFD, FD_CLOEXEC);
        ::fcntl(write, F_SETFD, FD_CLOEXEC);
        return true;
    }
    // The parent must close its write end, or read() never sees end-of-file after the child exits.
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
    ~Pipe() {
        closeWrite();
        if (read >= 0) ::close(read);
    }
};

class LpLabelPrinter final : public LabelPrinter {
public:
    LpLabelPrinter(Transcript& transcript, std::string program)
        : transcript_(transcript), program_(std::move(program)) {}

    // Built from the same arguments as print, so the transcript shows exactly what is run.
    std::string commandText(const std::filesystem::path& file, const std::string& printerName) const override {
        std::string text;
        for (const std::string& argument : arguments(file, printerName))
            text += (text.empty() ? "" : " ") + shown(argument);
        return text;
    }

    bool print(const std::filesystem::path& file, const std::string& printerName) override {
        std::vector<std::string> args = arguments(file, printerName);
        std::vector<char*> argv;
        // argv points into args, so args must outlive the spawn call.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        Pipe output;
        if (!output.open()) return failed("Error: Could not start " + program_ + ": " + std::strerror(errno));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // stdin comes from /dev/null, so the command cannot wait for terminal input.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output.write, STDERR_FILENO);
        pid_t pid = 0;
        // posix_spawnp searches PATH and returns its error number instead of setting errno.
        const int spawnError = posix_spawnp(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Closed on every path, success or not, right after the spawn.
        output.closeWrite();
        if (spawnError != 0) return failed("Error: Could not start " + program_ + ": " + std::strerror(spawnError));

        // The output is read to end-of-file before waiting, so the child cannot block on a full
        // pipe while the parent waits for it.
        report(readAll(output.read));
        int status = 0;
        // waitpid is retried when a signal interrupts it; any other error loses the child.
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return failed("Error: Lost track of " + program_ + ": " + std::strerror(errno));
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
        if (WIFEXITED(status))
            return failed("Error: " + program_ + " ended with exit code " + std::to_string(WEXITSTATUS(status)));
        // A child that did not exit normally was ended by a signal.
        return failed("Error: " + program_ + " was ended by signal " + std::to_string(WTERMSIG(status)));
    }

private:
    std::vector<std::string> arguments(const std::filesystem::path& file, const std::string& printerName) const {
        // argv[0] is the program name itself.
        std::vector<std::string> args{program_};
        if (!printerName.empty()) args.insert(args.end(), {"-d", printerName});
        args.push_back(file.string());
        return args;
    }

    static std::string readAll(int fd) {
        std::string text;
        char buffer[512];
        for (;;) {
            // A read interrupted by a signal is retried; end-of-file or any other error returns
            // what was read so far.
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                text.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                return text;
        }
    }

    // The command's own words, one transcript line each.
    void report(std::string_view text) {
        while (!text.empty()) {
            // Without a newline, the rest of the text is the last line. Empty lines are skipped,
            // so "a\n\nb" writes "a" and "b".
            const std::size_t end = text.find('\n');
            const std::string_view line = text.substr(0, end);
            if (!line.empty()) transcript_.write(1, std::string(line));
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
    }

    // It returns false so that print can return its result directly.
    bool failed(const std::string& reason) {
        transcript_.write(0, reason);
        return false;
    }

    Transcript& transcript_;
    std::string program_;
};

}  // namespace

std::unique_ptr<LabelPrinter> makeSystemLabelPrinter(Transcript& transcript, std::string program) {
    return std::make_unique<LpLabelPrinter>(transcript, std::move(program));
}

}  // namespace tarrock
