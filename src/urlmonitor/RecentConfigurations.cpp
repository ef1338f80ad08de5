/*
 * Keeps the list of recent configurations, loaded from the settings on first use and written back
 * after each change.
 */
#include "urlmonitor/RecentConfigurations.h"

#include <algorithm>

namespace vantorel {

const pl::Array& RecentConfigurations::ensureLoaded() const
{
    // Loads once, on the first read or change; later calls reuse the cached list even from const
    // accessors.
    if (!loaded_) {
        list_ = settings_.recentMonitoringURLs();
        // Capacity is at least 100, and more when the stored list is longer.
        list_.reserve(std::max<std::size_t>(list_.size(), 100));
        loaded_ = true;
    }
    return list_;
}

bool RecentConfigurations::record(const pl::Dict& configuration)
{
    ensureLoaded();
    const pl::Value entry(configuration);
    // The check is a linear scan using pl::Value equality on the whole dictionary.
    const bool listed = std::find(list_.begin(), list_.end(), entry) != list_.end();
    if (!listed) list_.insert(list_.begin(), entry);
    // The list is written even when nothing was added.
    settings_.storeRecentMonitoringURLs(list_);
    return !listed;
}

void RecentConfigurations::removeRow(std::size_t row)
{
    ensureLoaded();
    // An out-of-range row returns before anything is written.
    if (row >= list_.size()) return;
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(row));
    settings_.storeRecentMonitoringURLs(list_);
}

}  // namespace vantorel
