// SIGINT and SIGTERM are blocked for the process and read from a signalfd.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "cli/stop_signals.h"

namespace tarrock::cli {

namespace {

class SignalFdSource final : public StopSignals::Source {
public:
    SignalFdSource() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        // Blocking comes first: an unblocked SIGINT or SIGTERM would take its default action and
        // end the process instead of queueing for the descriptor.
        sigprocmask(SIG_BLOCK, &set, nullptr);
        fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    ~SignalFdSource() override {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const override { return fd_; }
    std::optional<StopSignal> take() override {
        signalfd_siginfo info{};
        // Each full read consumes one queued signal; with none pending the non-blocking read
        // fails, as it does when signalfd returned -1, and nothing is taken.
        if (::read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return std::nullopt;
        return info.ssi_signo == SIGTERM ? StopSignal::terminate : StopSignal::interrupt;
    }

private:
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<StopSignals::Source> makeStopSignalSource() { return std::make_unique<SignalFdSource>(); }

}  // namespace tarrock::cli
