#pragma once

#include <optional>
#include <string>

#include "alerts/AlertServerSettings.h"
#include "base/Date.h"
#include "plist/Value.h"

namespace vantorel {

// What the alert controller keeps and reads in the preferences. The application's settings table
// provides it. Nothing here has a built-in value: an empty text means nobody configured it.
class AlertSettings : public AlertServerSettings {
public:
    // The push service's base URL ("https://host[:port][/path]"); "/fcm/send" is joined to it.
    virtual std::string pushServiceURL() const = 0;
    // The push service's server key, sent as "Authorization: key=<key>". A secret.
    virtual std::string pushServiceServerKey() const = 0;
    // The account whose registered devices the alert server lists.
    virtual std::string alertAccountEmail() const = 0;
    // The clock of the device list's update line.
    virtual bool alertsUse12HourTimeFormat() const = 0;

    // E-mail requests not yet acknowledged, in order.
    virtual pl::Array emailAlertsSendQueue() const = 0;
    virtual void storeEmailAlertsSendQueue(const pl::Array& queue) = 0;
    // The device list as last shown and edited.
    virtual pl::Array notificationTargetList() const = 0;
    virtual void storeNotificationTargetList(const pl::Array& targets) = 0;
    // The push key from the alert server. A secret.
    virtual std::optional<std::string> pushKey() const = 0;
    virtual void storePushKey(const std::string& key) = 0;
    // When the device list last came from the server.
    virtual std::optional<Date> lastTargetListUpdateDate() const = 0;
    virtual void storeLastTargetListUpdateDate(Date date) = 0;
};

}  // namespace vantorel
