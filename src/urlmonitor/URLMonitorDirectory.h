#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel {

// The open URL Monitors, as the controller reaches them: to test after a network change, to look
// again at their samples when an outage is declared, to take a changed threshold, to be reopened
// from a history file and to stop and save at quit. URLMonitorList implements it.
class URLMonitorDirectory {
public:
    virtual ~URLMonitorDirectory() = default;
    virtual bool anyMonitorIsActive() const = 0;
    virtual bool anyMonitorIsConnectionTesting() const = 0;
    virtual void tellAllURLMonitorsToTest() = 0;
    virtual void tellMonitorSessionsToReEvaluateSamplesDueToConnectionOutage() = 0;
    virtual void setURLfailureOutageThreshhold(std::int64_t threshold) = 0;
    // Session file URLs of the monitors that are testing with autosave on.
    virtual std::vector<std::string> autosavingSessionFileNames() = 0;
    virtual void loadMonitorFromSavedSessionURL(const std::string& url, bool cancelAutoStart, bool includeData) = 0;
    virtual void tellMonitorSessionsToStopAndAutosave() = 0;
};

}  // namespace vantorel
