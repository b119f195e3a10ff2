// On Windows the loop waits on event objects (WaitForMultipleObjects): the signal is
// a manual-reset event, set by notify() and reset by drain().

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "base/wake_signal.h"

namespace tarrock {

namespace {

HANDLE eventOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

WakeSignal::WakeSignal() {
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) return;
    // Handles keep their meaning in 32 bits, so the loop can hold one as an int.
    send_ = receive_ = reinterpret_cast<std::intptr_t>(event);
    valid_ = true;
}

WakeSignal::~WakeSignal() {
    if (valid_) ::CloseHandle(eventOf(receive_));
}

void WakeSignal::notify() {
    if (valid_) ::SetEvent(eventOf(send_));
}

void WakeSignal::drain() {
    if (valid_) ::ResetEvent(eventOf(receive_));
}

}  // namespace tarrock
