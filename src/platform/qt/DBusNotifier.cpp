#include "platform/qt/DBusNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "platform/LoggingNotifier.h"

namespace vantorel {

std::unique_ptr<DBusNotifier> DBusNotifier::create(const QDBusConnection& bus, Logger& log, std::string& whyNot)
{
    if (!bus.isConnected()) {
        whyNot = "no session bus";
        return nullptr;
    }
    QDBusConnectionInterface* daemon = bus.interface();
    if (!daemon) {
        whyNot = "the session bus does not answer";
        return nullptr;
    }
    if (!daemon->isServiceRegistered(kService).value() &&
        !daemon->activatableServiceNames().value().contains(kService)) {
        whyNot = "no notification server on the session bus";
        return nullptr;
    }
    std::unique_ptr<DBusNotifier> notifier(new DBusNotifier(bus, log));
    QDBusConnection connection = bus;
    const bool subscribed = connection.connect(kService, kPath, kInterface, "ActionInvoked", notifier.get(),
                                               SLOT(actionInvoked(uint, QString)));
    if (!subscribed) {
        whyNot = "cannot listen to the notification server: " + connection.lastError().message().toStdString();
        return nullptr;
    }
    return notifier;
}

QVariantList DBusNotifier::notifyArguments(const std::string& title, const std::string& text)
{
    QVariantMap hints;
    hints.insert("sound-name", QStringLiteral("message-new-instant"));
    hints.insert("desktop-entry", QStringLiteral("vantorel"));
    hints.insert("urgency", QVariant::fromValue<uchar>(1));  // normal
    // The "default" action is what a click on the notification invokes.
    const QStringList actions{"default", "Show Status"};
    return {QStringLiteral("Vantorel"),
            QVariant::fromValue<uint>(0),  // replaces no earlier notification
            QString(),  // no icon
            QString::fromStdString(title),
            QString::fromStdString(text),
            actions,
            hints,
            QVariant::fromValue<int>(-1)};  // the server's own display time
}

void DBusNotifier::post(const std::string& title, const std::string& text)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    call.setArguments(notifyArguments(title, text));
    // Asynchronous: a slow notification server must not stall the main thread.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, text] {
        watcher->deleteLater();
        QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            log_.warning("notification server refused a notification: " + reply.error().message().toStdString());
            log_.info("notification: " + title + ": " + text);
            return;
        }
        shown_.insert(reply.value());
        // Servers reuse nothing, so the oldest ids can go; clicks on notifications that have
        // closed on screen but stay in the server's history still count meanwhile.
        if (shown_.size() > kRemembered) shown_.erase(shown_.begin());
    });
}

void DBusNotifier::actionInvoked(uint id, const QString& actionKey)
{
    // The signal reaches every listener; only our own notifications count.
    if (shown_.count(id) == 0) return;
    (void)actionKey;  // "default" or "Show Status": both bring the status panel to the front
    if (activated_) {
        auto activated = activated_;
        activated();
    }
}

std::unique_ptr<Notifier> makeNotifier(Logger& log)
{
    std::string whyNot;
    if (auto notifier = DBusNotifier::create(QDBusConnection::sessionBus(), log, whyNot)) return notifier;
    log.info(whyNot + "; notifications go to the log");
    return std::make_unique<LoggingNotifier>(log);
}

}  // namespace vantorel
