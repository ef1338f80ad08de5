#pragma once

// For tests that use the Qt platform pieces (QtHttpClient, QtRunLoop, DBusNotifier): those need a
// QCoreApplication and its event loop, which BlockingRunLoop does not run. Header only, so the
// support library itself stays free of Qt.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>

namespace vantorel::test {

// Runs the Qt event loop until `done` holds or `seconds` pass; returns whether it held. A
// ticking timer wakes the loop to look at `done` between events.
inline bool runEventsUntil(const std::function<bool()>& done, double seconds)
{
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000.0));
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the Qt event loop for `seconds`, for checks that nothing more arrives.
inline void runEventsFor(double seconds)
{
    runEventsUntil([] { return false; }, seconds);
}

}  // namespace vantorel::test
