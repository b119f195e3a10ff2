/*
 * A QSocketNotifier watching the descriptor for reads wakes Qt's loop when data arrives.
 */
#include <QSocketNotifier>

#include "app/qt/readable_notifier.h"

namespace tarrock {

std::unique_ptr<QObject> makeReadableNotifier(int fd) {
    return std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
}

}  // namespace tarrock
