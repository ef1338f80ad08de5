#pragma once

#include <cstddef>

#include "plist/Value.h"
#include "urlmonitor/URLMonitorSettings.h"

namespace vantorel {

// The configurations users started, newest first, shared by every monitor and kept in the
// settings. The list has no length limit; a configuration equal in every key and value to one
// already listed (the window frame included) is not added again.
class RecentConfigurations {
public:
    explicit RecentConfigurations(URLMonitorSettings& settings) : settings_(settings) {}

    const pl::Array& recentMonitoringURLs() const { return ensureLoaded(); }

    // Puts the configuration at the top unless an equal one is listed; writes the list.
    // Returns whether it was added.
    bool record(const pl::Dict& configuration);
    // Removes one row (a row past the end is ignored) and writes the list.
    void removeRow(std::size_t row);

private:
    const pl::Array& ensureLoaded() const;

    URLMonitorSettings& settings_;
    mutable bool loaded_ = false;
    mutable pl::Array list_;
};

}  // namespace vantorel
