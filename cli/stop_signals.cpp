/*
 * Turns the platform's stop signals into event-loop callbacks, and decides whether a signal stops
 * the run at once or only warns during a write.
 */
#include "cli/stop_signals.h"

#include <ostream>

#include "app/main_form.h"

namespace tarrock::cli {

StopSignals::StopSignals(EventLoop& loop, std::function<void(StopSignal)> onSignal)
    : loop_(loop), onSignal_(std::move(onSignal)), source_(makeStopSignalSource()) {
    // Without a handle nothing is watched and watch_ stays 0, which tells the destructor there is
    // nothing to cancel.
    if (source_->fd() >= 0) watch_ = loop_.watch(source_->fd(), [this] { read(); });
}

StopSignals::~StopSignals() {
    if (watch_ != 0) loop_.cancel(watch_);
}

void StopSignals::read() {
    // Drains every waiting arrival in one wake-up.
    while (const std::optional<StopSignal> signal = source_->take()) {
        onSignal_(*signal);
    }
}

bool StopConfirmation::stopsNow(StopSignal signal, bool unitBeingWritten, TimePoint now) {
    if (signal == StopSignal::terminate || !unitBeingWritten) return true;
    // Warned at 0 s, a Ctrl+C at 4 s stops; one at 6 s warns again and restarts the five-second
    // window.
    if (warnedAt_ && now - *warnedAt_ <= kConfirmWindow) return true;
    warnedAt_ = now;
    return false;
}

bool StopConfirmation::stopsNowOrWarns(StopSignal signal, bool unitBeingWritten, TimePoint now, std::ostream& err,
                                       std::string_view prefix) {
    if (stopsNow(signal, unitBeingWritten, now)) return true;
    err << prefix << kPartlyWrittenWarning << " Press Ctrl+C again within "
        << std::chrono::duration_cast<std::chrono::seconds>(kConfirmWindow).count() << " seconds to stop anyway."
        << std::endl;
    return false;
}

}  // namespace tarrock::cli
