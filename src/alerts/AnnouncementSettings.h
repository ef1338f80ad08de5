#pragma once

#include <cstdint>

namespace vantorel {

// The stored switches and notification policies of announcements. The application's settings
// table provides them.
class AnnouncementSettings {
public:
    virtual ~AnnouncementSettings() = default;
    // Connection events are spoken.
    virtual bool announceNetworkStatus() const = 0;
    // URL Monitor outages and restorations are spoken.
    virtual bool webStatusSounds() const = 0;
    // Notification policies: 0 outages and restorations, 1 outages, 2 restorations, 3 none.
    virtual std::int64_t internetConnectionSystemNotificationPolicy() const = 0;
    virtual std::int64_t URL_MonitoringSystemNotificationPolicy() const = 0;
};

}  // namespace vantorel
