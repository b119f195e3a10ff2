#pragma once
// A handle the event loop can watch and another thread (or a signal or console
// handler) can make readable: how work done elsewhere wakes the loop's thread
// without a busy wait. A pipe on POSIX, an event object on Windows (where the loop
// waits on event objects).

#include <cstdint>

namespace tarrock {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Whether the system gave the handles; the other calls do nothing when not.
    bool valid() const { return valid_; }
    // The handle to watch (EventLoop::watch, Readable::fd).
    int fd() const { return static_cast<int>(receive_); }
    // Makes fd() readable; callable from any thread (and from a POSIX signal handler).
    void notify();
    // Makes fd() unreadable again; on the watching thread.
    void drain();

private:
    std::intptr_t send_ = -1;
    std::intptr_t receive_ = -1;
    bool valid_ = false;
};

}  // namespace tarrock
