// Ctrl+C, Ctrl+Break and closing the console window reach the process on a thread
// of the system's, through a console control routine. The routine only counts the
// event and wakes the loop; the loop's thread does the rest. For a close the system
// ends the process when the routine returns, so the routine waits there while the
// run unwinds and the program ends (the system allows a few seconds).

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <atomic>
#include <mutex>

#include "base/wake_signal.h"
#include "cli/stop_signals.h"

namespace tarrock::cli {

namespace {

class ConsoleSource;

// The control routine takes no argument, so the source that listens is registered
// here, as the routine itself is registered for the whole process. The lock keeps
// a source from ending while the routine uses it.
struct Listener {
    std::mutex lock;
    ConsoleSource* source = nullptr;
};

Listener& listener() {
    static Listener instance;
    return instance;
}

class ConsoleSource final : public StopSignals::Source {
public:
    ConsoleSource();
    ~ConsoleSource() override;
    int fd() const override { return wake_.valid() ? wake_.fd() : -1; }
    // Every console event counts as Ctrl+C.
    std::optional<StopSignal> take() override {
        wake_.drain();
        int pending = pending_.load();
        while (pending > 0 && !pending_.compare_exchange_weak(pending, pending - 1)) {
        }
        if (pending > 0) return StopSignal::interrupt;
        return std::nullopt;
    }
    // On the system's thread.
    void arrived() {
        ++pending_;
        wake_.notify();
    }

private:
    WakeSignal wake_;
    std::atomic<int> pending_{0};
};

BOOL WINAPI onConsoleEvent(DWORD event) {
    {
        std::lock_guard<std::mutex> guard(listener().lock);
        if (listener().source != nullptr) listener().source->arrived();
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // Close, logoff, shutdown: the process ends when this returns.
    ::Sleep(INFINITE);
    return TRUE;
}

ConsoleSource::ConsoleSource() {
    {
        std::lock_guard<std::mutex> guard(listener().lock);
        listener().source = this;
    }
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

ConsoleSource::~ConsoleSource() {
    // The routine stays installed: a late Ctrl+C must not kill a finishing program.
    std::lock_guard<std::mutex> guard(listener().lock);
    listener().source = nullptr;
}

}  // namespace

std::unique_ptr<StopSignals::Source> makeStopSignalSource() { return std::make_unique<ConsoleSource>(); }

}  // namespace tarrock::cli
