#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantList>
#include <memory>
#include <set>
#include <string>

#include "base/Logger.h"
#include "platform/Notifier.h"

namespace vantorel {

// Desktop notifications through the freedesktop notification server
// (org.freedesktop.Notifications on the session bus), with the "message-new-instant" sound.
// Clicking a notification (its default action) runs the activation handler. A notification the
// server refuses goes to the log instead.
class DBusNotifier final : public QObject, public Notifier {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    // Null, with the reason in `whyNot`, when the bus is not connected or has no notification
    // server (running or activatable). Create it on the main thread.
    static std::unique_ptr<DBusNotifier> create(const QDBusConnection& bus, Logger& log, std::string& whyNot);

    void post(const std::string& title, const std::string& text) override;
    void setActivationHandler(std::function<void()> handler) override { activated_ = std::move(handler); }

    // The arguments of the Notify call for one notification.
    static QVariantList notifyArguments(const std::string& title, const std::string& text);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& actionKey);

private:
    DBusNotifier(const QDBusConnection& bus, Logger& log) : bus_(bus), log_(log) {}

    QDBusConnection bus_;
    Logger& log_;
    static constexpr std::size_t kRemembered = 256;
    std::set<uint> shown_;  // ids of our latest notifications
    std::function<void()> activated_;
};

// The notifier the program uses: D-Bus on the session bus, or LoggingNotifier where there is
// no session bus or no notification server.
std::unique_ptr<Notifier> makeNotifier(Logger& log);

}  // namespace vantorel
