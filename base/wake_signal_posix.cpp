/*
 * Implements WakeSignal as a non-blocking pipe: notify writes one byte, and drain reads the pipe
 * empty.
 */
#include <fcntl.h>
#include <unistd.h>

#include "base/wake_signal.h"

namespace tarrock {

WakeSignal::WakeSignal() {
    int fds[2];
    // On failure the object stays invalid and every call returns at once.
    if (::pipe(fds) != 0) return;
    // Non-blocking ends keep notify and drain from waiting; close-on-exec keeps them out of child
    // programs.
    for (int fd : fds) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    receive_ = fds[0];
    send_ = fds[1];
    valid_ = true;
}

WakeSignal::~WakeSignal() {
    if (!valid_) return;
    ::close(static_cast<int>(send_));
    ::close(static_cast<int>(receive_));
}

void WakeSignal::notify() {
    if (!valid_) return;
    const char wake = 1;
    [[maybe_unused]] const auto sent = ::write(static_cast<int>(send_), &wake, 1);  // a full pipe is awake already
}

void WakeSignal::drain() {
    if (!valid_) return;
    char bytes[64];
    while (::read(static_cast<int>(receive_), bytes, sizeof bytes) > 0) {
    }
}

}  // namespace tarrock
