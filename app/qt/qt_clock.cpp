#include "app/qt/qt_clock.h"

#include <poll.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <vector>

namespace tarrock {

namespace {

// Marks the descriptors that can be read now, without waiting.
void markReadable(std::span<Readable> fds) {
    std::vector<pollfd> set;
    set.reserve(fds.size());
    for (const Readable& r : fds) set.push_back({r.fd, POLLIN, 0});
    if (::poll(set.data(), set.size(), 0) <= 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i)
        fds[i].ready = (set[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

TimePoint QtClock::now() const { return std::chrono::steady_clock::now(); }

WallTime QtClock::wallNow() const { return std::chrono::system_clock::now(); }

void QtClock::wait(TimePoint deadline, std::span<Readable> fds) {
    using namespace std::chrono;
    const bool due = deadline <= now();
    if (due && fds.empty()) return;

    // The notifiers and the timer only wake Qt's loop; readiness is asked of the
    // descriptors themselves afterwards, so a stale notification cannot lie.
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    for (const Readable& r : fds)
        notifiers.push_back(std::make_unique<QSocketNotifier>(r.fd, QSocketNotifier::Read));
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    if (!due && deadline != TimePoint::max()) {
        // Round up so that the timer never fires before the deadline.
        const auto ms = ceil<milliseconds>(deadline - now()).count();
        timer.start(static_cast<int>(std::min<long long>(std::max<long long>(ms, 0), 24LL * 3600 * 1000)));
    }
    QCoreApplication::processEvents(due ? QEventLoop::AllEvents : QEventLoop::WaitForMoreEvents);
    markReadable(fds);
}

}  // namespace tarrock
