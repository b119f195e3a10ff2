/*
 * Treats the int as a Windows event handle, widened through intptr_t, and wakes Qt's loop once
 * that event is signalled.
 */
#include <QWinEventNotifier>
#include <cstdint>

#include "app/qt/readable_notifier.h"

namespace tarrock {

std::unique_ptr<QObject> makeReadableNotifier(int fd) {
    return std::make_unique<QWinEventNotifier>(reinterpret_cast<Qt::HANDLE>(static_cast<std::intptr_t>(fd)));
}

}  // namespace tarrock
