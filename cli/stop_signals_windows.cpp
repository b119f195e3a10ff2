// Ctrl+C, Ctrl+Break and closing the console window reach the process on a thread
// of the system's, through a console control routine. The routine only counts the
// event and wakes the loop; the loop's thread does the rest. Ctrl+C and Ctrl+Break
// interrupt as SIGINT does; closing the console, logging off and shutting down end
// the run at once as SIGTERM does, since the system ends the process soon after
// anyway. For those the system ends the process as soon as the routine returns, so
// the routine waits there while the run unwinds and the program ends (the system
// allows a few seconds).

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "base/wake_signal.h"
#include "cli/console_events_windows.h"
#include "cli/stop_signals.h"

namespace tarrock::cli {

namespace {

class ConsoleSource;

// The control routine gets no context pointer, so the source that listens is the
// one piece of process-wide state: its address, published by its constructor and
// withdrawn by its destructor. While a routine counts an event it marks the address
// borrowed (the low bit, free in an aligned object's address); the destructor waits
// until it is given back, so the routine never touches a source that has gone.
constexpr std::uintptr_t kBorrowed = 1;

std::atomic<std::uintptr_t>& listening() {
    static std::atomic<std::uintptr_t> source{0};
    return source;
}

// Sleeps until the slot may no longer hold `value`. The system's address wait:
// std::atomic::wait of the MinGW standard library reads the value before it takes
// its lock, so a wake-up in between is lost and the wait lasts for ever.
static_assert(sizeof(std::atomic<std::uintptr_t>) == sizeof(std::uintptr_t));
void waitWhile(std::atomic<std::uintptr_t>& slot, std::uintptr_t value) {
    ::WaitOnAddress(static_cast<void*>(&slot), &value, sizeof value, INFINITE);
}

class ConsoleSource final : public StopSignals::Source {
public:
    ConsoleSource() {
        listening().store(address());
        ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    }
    // The routine stays installed: a late Ctrl+C must not kill a finishing program.
    ~ConsoleSource() override {
        std::atomic<std::uintptr_t>& slot = listening();
        std::uintptr_t current = slot.load();
        while (true) {
            if (current == (address() | kBorrowed)) {
                waitWhile(slot, current);
                current = slot.load();
            } else if (current != address() || slot.compare_exchange_weak(current, 0)) {
                break;
            }
        }
    }
    int fd() const override { return wake_.valid() ? wake_.fd() : -1; }
    std::optional<StopSignal> take() override {
        wake_.drain();
        if (takeOne(terminates_)) return StopSignal::terminate;
        if (takeOne(interrupts_)) return StopSignal::interrupt;
        return std::nullopt;
    }
    // On the system's thread.
    void arrived(StopSignal signal) {
        ++(signal == StopSignal::terminate ? terminates_ : interrupts_);
        wake_.notify();
    }

private:
    static BOOL WINAPI onConsoleEvent(DWORD event) {
        if (deliverConsoleEvent(event)) ::Sleep(INFINITE);
        return TRUE;
    }
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(this); }
    static bool takeOne(std::atomic<int>& count) {
        int pending = count.load();
        while (pending > 0 && !count.compare_exchange_weak(pending, pending - 1)) {
        }
        return pending > 0;
    }

    WakeSignal wake_;
    std::atomic<int> interrupts_{0};
    std::atomic<int> terminates_{0};
};

}  // namespace

bool deliverConsoleEvent(unsigned long event) {
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    std::atomic<std::uintptr_t>& slot = listening();
    std::uintptr_t source = slot.load();
    while (source != 0) {
        if ((source & kBorrowed) != 0) {  // another event's routine has it
            waitWhile(slot, source);
            source = slot.load();
        } else if (slot.compare_exchange_weak(source, source | kBorrowed)) {
            reinterpret_cast<ConsoleSource*>(source)->arrived(interrupt ? StopSignal::interrupt
                                                                        : StopSignal::terminate);
            slot.store(source);
            ::WakeByAddressAll(static_cast<void*>(&slot));
            break;
        }
    }
    return !interrupt;
}

std::unique_ptr<StopSignals::Source> makeStopSignalSource() { return std::make_unique<ConsoleSource>(); }

}  // namespace tarrock::cli
