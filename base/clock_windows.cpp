// Sleeping on Windows: WaitForMultipleObjects on the watched event objects (the
// serial event thread and the console's Ctrl+C set them), or a plain Sleep() when
// there is nothing to watch. Time-outs are rounded up to whole milliseconds, so a
// wait never ends before its deadline and the loop never spins on a remainder.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <timeapi.h>

#include <algorithm>
#include <vector>

#include "base/clock.h"

namespace tarrock {

namespace {

constexpr UINT kTimerResolutionMs = 1;

HANDLE handleOf(const Readable& r) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(r.fd)); }

// Marks the set events among `fds`, waiting at most `timeoutMs` (-1: no limit) for
// one of them.
void waitReadable(std::span<Readable> fds, long long timeoutMs) {
    const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(std::min<long long>(timeoutMs, INFINITE - 1));
    if (fds.empty()) {
        ::Sleep(timeout);
        return;
    }
    std::vector<HANDLE> handles;
    for (const Readable& r : fds) handles.push_back(handleOf(r));
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(handles.size(), MAXIMUM_WAIT_OBJECTS));
    const DWORD result = ::WaitForMultipleObjects(count, handles.data(), FALSE, timeout);
    for (Readable& r : fds) {
        // A failed wait counts every handle as ready: the read reports the error.
        r.ready = result == WAIT_FAILED || ::WaitForSingleObject(handleOf(r), 0) == WAIT_OBJECT_0;
    }
}

}  // namespace

void pollReadable(std::span<Readable> fds, int timeoutMs) { waitReadable(fds, timeoutMs); }

SystemClock::SystemClock() { ::timeBeginPeriod(kTimerResolutionMs); }

SystemClock::~SystemClock() { ::timeEndPeriod(kTimerResolutionMs); }

void SystemClock::wait(TimePoint deadline, std::span<Readable> fds) {
    using namespace std::chrono;
    const auto left = deadline - now();
    if (left <= Duration::zero() && fds.empty()) return;
    if (deadline == TimePoint::max()) return waitReadable(fds, -1);
    const auto ms = std::max<long long>(ceil<milliseconds>(left).count(), 0);
    waitReadable(fds, ms);
}

}  // namespace tarrock
