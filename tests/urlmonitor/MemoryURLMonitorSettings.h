#pragma once

#include "urlmonitor/URLMonitorSettings.h"

namespace vantorel::test {

// The URL Monitor settings in memory, counting writes of the recent list.
class MemoryURLMonitorSettings final : public URLMonitorSettings {
public:
    LastUsedURLMonitorSettings lastUsedURLMonitorSettings() const override { return lastUsed; }
    void storeLastUsedURLMonitorSettings(const LastUsedURLMonitorSettings& settings) override { lastUsed = settings; }
    pl::Array recentMonitoringURLs() const override { return recent; }
    void storeRecentMonitoringURLs(const pl::Array& configurations) override
    {
        recent = configurations;
        ++recentWrites;
    }

    LastUsedURLMonitorSettings lastUsed;
    pl::Array recent;
    int recentWrites = 0;
};

}  // namespace vantorel::test
