#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plist/Value.h"

namespace vantorel {

// The settings of the last monitor a user started; a new monitor begins with them. Each is absent
// until first written.
struct LastUsedURLMonitorSettings {
    std::optional<std::string> primaryURL;
    std::optional<std::string> secondaryURL;
    std::optional<std::int64_t> protocolType;
    std::optional<std::int64_t> primaryURLisOnTheOpenInternet;
    std::optional<std::int64_t> secondaryURLisOnTheOpenInternet;
    std::optional<std::int64_t> testInterval;
    std::optional<std::int64_t> retryInterval;
    std::optional<std::int64_t> testDuration;
    std::optional<std::int64_t> primaryTimeOut;
    std::optional<std::int64_t> secondaryTimeOut;
    bool operator==(const LastUsedURLMonitorSettings&) const = default;
};

// The stored settings of URL Monitors. The application's settings table provides them.
class URLMonitorSettings {
public:
    virtual ~URLMonitorSettings() = default;
    virtual LastUsedURLMonitorSettings lastUsedURLMonitorSettings() const = 0;
    virtual void storeLastUsedURLMonitorSettings(const LastUsedURLMonitorSettings& settings) = 0;
    // The recent configurations, newest first.
    virtual pl::Array recentMonitoringURLs() const = 0;
    virtual void storeRecentMonitoringURLs(const pl::Array& configurations) = 0;
};

}  // namespace vantorel
