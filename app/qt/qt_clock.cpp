#include "app/qt/qt_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/qt/readable_notifier.h"

namespace tarrock {

TimePoint QtClock::now() const { return std::chrono::steady_clock::now(); }

WallTime QtClock::wallNow() const { return std::chrono::system_clock::now(); }

void QtClock::wait(TimePoint deadline, std::span<Readable> fds) {
    using namespace std::chrono;
    if (deadline <= now()) {
        pollReadable(fds, 0);
        return;
    }

    // The notifiers and the timer only wake Qt's loop; readiness is asked of the
    // descriptors themselves afterwards, so a stale notification cannot lie.
    std::vector<std::unique_ptr<QObject>> notifiers;
    for (const Readable& r : fds) notifiers.push_back(makeReadableNotifier(r.fd));
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    if (deadline != TimePoint::max()) {
        // Round up so that the timer never fires before the deadline.
        const auto ms = ceil<milliseconds>(deadline - now()).count();
        timer.start(static_cast<int>(std::min<long long>(std::max<long long>(ms, 0), 24LL * 3600 * 1000)));
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    pollReadable(fds, 0);
}

}  // namespace tarrock
