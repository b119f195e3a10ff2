#pragma once
// SIGINT and SIGTERM as events of the run's loop, so that they act between the
// run's steps like a press of Stop or Cancel: the signals are blocked for the
// process and read from a descriptor the loop watches (signalfd), with no handler
// and no busy wait. On platforms without it the signals keep their default action.

#include <functional>
#include <optional>

#include "base/clock.h"
#include "base/event_loop.h"

namespace tarrock::cli {

enum class StopSignal {
    interrupt,  // SIGINT: Ctrl+C
    terminate,  // SIGTERM
};

// Whether a stop signal stops the run now. A Ctrl+C while the unit is being
// written only warns (the unit would be left partly written); a second one within
// kConfirmWindow of the warning stops. SIGTERM, and Ctrl+C outside writes, stop at
// once.
class StopConfirmation {
public:
    static constexpr Duration kConfirmWindow = std::chrono::seconds(5);

    // True: stop now. False: warn and go on.
    bool stopsNow(StopSignal signal, bool unitBeingWritten, TimePoint now);

private:
    std::optional<TimePoint> warnedAt_;
};

class StopSignals {
public:
    // Blocks the signals for the rest of the process (a signal that comes after the
    // watching has ended must not kill a program that is finishing); `onSignal`
    // runs on the loop's thread for each one that arrives while the loop dispatches.
    StopSignals(EventLoop& loop, std::function<void(StopSignal)> onSignal);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether a signal has arrived.
    bool received() const { return received_; }

private:
    void read();

    EventLoop& loop_;
    std::function<void(StopSignal)> onSignal_;
    int fd_ = -1;
    EventLoop::Id watch_ = 0;
    bool received_ = false;
};

}  // namespace tarrock::cli
