#pragma once
// The operator's interrupts as events of the run's loop, so that they act between
// the run's steps like a press of Stop or Cancel: SIGINT and SIGTERM on Linux (read
// from a signalfd, no handler), Ctrl+C, Ctrl+Break and closing the console window
// on Windows. One file per platform implements the source.

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string_view>

#include "base/clock.h"
#include "base/event_loop.h"

namespace tarrock::cli {

enum class StopSignal {
    interrupt,  // Ctrl+C (SIGINT)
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
    // As stopsNow; a signal held back writes the warning (why, and how to stop
    // anyway) as one line to `err`, after `prefix`.
    bool stopsNowOrWarns(StopSignal signal, bool unitBeingWritten, TimePoint now, std::ostream& err,
                         std::string_view prefix = {});

private:
    std::optional<TimePoint> warnedAt_;
};

class StopSignals {
public:
    // Takes the interrupts over for the rest of the process (one that comes after the
    // watching has ended must not kill a program that is finishing); `onSignal`
    // runs on the loop's thread for each one that arrives while the loop dispatches.
    StopSignals(EventLoop& loop, std::function<void(StopSignal)> onSignal);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Where the platform's interrupts come from: a handle the loop watches and the
    // arrivals to take one by one (a file per platform makes it).
    class Source {
    public:
        virtual ~Source() = default;
        virtual int fd() const = 0;  // -1 when the system gave none
        virtual std::optional<StopSignal> take() = 0;  // takes one arrival; nothing when none waits
    };

private:
    void read();

    EventLoop& loop_;
    std::function<void(StopSignal)> onSignal_;
    std::unique_ptr<Source> source_;
    EventLoop::Id watch_ = 0;
};

std::unique_ptr<StopSignals::Source> makeStopSignalSource();

}  // namespace tarrock::cli
