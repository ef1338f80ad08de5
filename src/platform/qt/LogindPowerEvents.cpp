/*
 * Subscribes to logind's PrepareForSleep signal on the system bus and turns it into the sleep and
 * wake handlers, each given the run loop's current time. connect() returns null when there is no
 * bus, no logind or no subscription. Handlers may be set after connect(), because the slot checks
 * each one before calling it.
 */
#include "platform/qt/LogindPowerEvents.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace vantorel {

namespace {
const char* const kService = "org.freedesktop.login1";
}

std::unique_ptr<LogindPowerEvents> LogindPowerEvents::connect(RunLoop& runLoop)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Any of the three missing gives null, with no reason passed back.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService)) return nullptr;
    std::unique_ptr<LogindPowerEvents> events(new LogindPowerEvents(runLoop));
    const bool subscribed = bus.connect(kService, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                        "PrepareForSleep", events.get(), SLOT(prepareForSleep(bool)));
    if (!subscribed) return nullptr;
    return events;
}

void LogindPowerEvents::setHandlers(std::function<void(Date)> willSleep, std::function<void(Date)> didWake)
{
    willSleep_ = std::move(willSleep);
    didWake_ = std::move(didWake);
}

void LogindPowerEvents::prepareForSleep(bool start)
{
    // The signal carries true before sleeping and false after waking.
    const auto& handler = start ? willSleep_ : didWake_;
    if (handler) handler(runLoop_.now());
}

}  // namespace vantorel
