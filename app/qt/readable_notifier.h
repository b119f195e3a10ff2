#pragma once
// Wakes Qt's event loop when a Readable's handle becomes ready: a QSocketNotifier
// on a POSIX descriptor, a QWinEventNotifier on a Windows event object (what the
// serial event thread and Ctrl+C set there). One file per platform.

#include <QObject>
#include <memory>

namespace tarrock {

std::unique_ptr<QObject> makeReadableNotifier(int fd);

}  // namespace tarrock
