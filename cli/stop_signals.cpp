#include "cli/stop_signals.h"

#if defined(__linux__)
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>
#endif

namespace tarrock::cli {

bool StopConfirmation::stopsNow(StopSignal signal, bool unitBeingWritten, TimePoint now) {
    if (signal == StopSignal::terminate || !unitBeingWritten) return true;
    if (warnedAt_ && now - *warnedAt_ <= kConfirmWindow) return true;
    warnedAt_ = now;
    return false;
}

#if defined(__linux__)

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

StopSignals::StopSignals(EventLoop& loop, std::function<void(StopSignal)> onSignal)
    : loop_(loop), onSignal_(std::move(onSignal)) {
    const sigset_t set = stopSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ >= 0) watch_ = loop_.watch(fd_, [this] { read(); });
}

StopSignals::~StopSignals() {
    if (watch_ != 0) loop_.cancel(watch_);
    if (fd_ >= 0) ::close(fd_);
}

void StopSignals::read() {
    signalfd_siginfo info{};
    while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        received_ = true;
        onSignal_(info.ssi_signo == SIGTERM ? StopSignal::terminate : StopSignal::interrupt);
    }
}

#else

StopSignals::StopSignals(EventLoop& loop, std::function<void(StopSignal)> onSignal)
    : loop_(loop), onSignal_(std::move(onSignal)) {}
StopSignals::~StopSignals() = default;
void StopSignals::read() {}

#endif

}  // namespace tarrock::cli
