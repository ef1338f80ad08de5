#pragma once

#include "urlmonitor/URLMonitorConfig.h"
#include "urlmonitor/URLMonitorSettings.h"

namespace vantorel {

// The last-used settings a start writes: both field texts and every tag.
LastUsedURLMonitorSettings lastUsedSettingsOf(const URLMonitorConfig& config);

// Takes each present setting into a monitor's configuration; absent ones leave it as it was.
// A present duration or time-out replaces the one in force.
void applyLastUsedSettings(const LastUsedURLMonitorSettings& settings, URLMonitorConfig& config);

}  // namespace vantorel
