#include "cli/stop_signals.h"

namespace tarrock::cli {

StopSignals::StopSignals(EventLoop& loop, std::function<void(StopSignal)> onSignal)
    : loop_(loop), onSignal_(std::move(onSignal)), source_(makeStopSignalSource()) {
    if (source_->fd() >= 0) watch_ = loop_.watch(source_->fd(), [this] { read(); });
}

StopSignals::~StopSignals() {
    if (watch_ != 0) loop_.cancel(watch_);
}

void StopSignals::read() {
    while (const std::optional<StopSignal> signal = source_->take()) {
        received_ = true;
        onSignal_(*signal);
    }
}

bool StopConfirmation::stopsNow(StopSignal signal, bool unitBeingWritten, TimePoint now) {
    if (signal == StopSignal::terminate || !unitBeingWritten) return true;
    if (warnedAt_ && now - *warnedAt_ <= kConfirmWindow) return true;
    warnedAt_ = now;
    return false;
}

}  // namespace tarrock::cli
