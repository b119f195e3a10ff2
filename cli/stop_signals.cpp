#include "cli/stop_signals.h"

namespace tarrock::cli {

StopSignals::StopSignals(EventLoop& loop, std::function<void()> onSignal)
    : loop_(loop), onSignal_(std::move(onSignal)), source_(makeStopSignalSource()) {
    if (source_->fd() >= 0) watch_ = loop_.watch(source_->fd(), [this] { read(); });
}

StopSignals::~StopSignals() {
    if (watch_ != 0) loop_.cancel(watch_);
}

void StopSignals::read() {
    while (source_->take()) {
        received_ = true;
        onSignal_();
    }
}

}  // namespace tarrock::cli
