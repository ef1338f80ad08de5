#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Logger.h"
#include "urlmonitor/RecentConfigurations.h"
#include "urlmonitor/URLMonitorDirectory.h"
#include "urlmonitor/URLMonitorLogListener.h"
#include "urlmonitor/urlTester.h"

namespace vantorel {

// The open URL Monitors, as the controller keeps them: creating and numbering them, closing them,
// and the broadcasts to all of them. Main thread only.
class URLMonitorList final : public URLMonitorDirectory {
public:
    using ProbeFactory = std::function<std::unique_ptr<URLMonitorProbe>()>;
    // Opens a session file into a new monitor (the whole session with includeData, else its
    // configuration, started at once); returns whether it could. Without one, the monitor reads
    // the file itself.
    using SessionOpener =
        std::function<bool(urlTester& monitor, const std::string& url, bool cancelAutoStart, bool includeData)>;

    URLMonitorList(URLMonitorServices services, ProbeFactory makeProbe);
    ~URLMonitorList() override;
    URLMonitorList(const URLMonitorList&) = delete;
    URLMonitorList& operator=(const URLMonitorList&) = delete;

    // A new empty monitor titled "URL Monitor <n>"; numbers are never reused. Its last-used
    // settings are loaded once its window is set up, a second later.
    urlTester& newMonitor();
    // The window of a monitor closed: it stops and leaves the list (the monitor is destroyed).
    void closeMonitor(urlTester& monitor);
    // Closes every monitor that never started.
    void closeEmptyMonitors();
    // The first monitor, in list order, that is testing.
    urlTester* activeMonitor() const;
    // File URLs of the session files of the monitors that are on with autosave on; a monitor
    // without a file name yet is given one.
    std::vector<std::string> URLMonitorSessionFilenames();

    const std::vector<std::unique_ptr<urlTester>>& monitors() const { return monitors_; }
    std::int64_t numberOfAllocedURLMonitors() const { return numberOfAllocedURLMonitors_; }
    RecentConfigurations& recentConfigurations() { return recent_; }
    // What the monitors ask of the controller.
    URLMonitorHost& host() const { return host_; }
    void setSessionOpener(SessionOpener opener) { openSession_ = std::move(opener); }
    // The listener of every monitor's log lines (none: nobody hears them). Monitors reach it
    // through their host, which hands out this one.
    void setLogListener(URLMonitorLogListener* listener) { logListener_ = listener; }
    URLMonitorLogListener* logListener() const { return logListener_; }

    static constexpr double kWindowSetUpDelay = 1.0;

    // URLMonitorDirectory
    bool anyMonitorIsActive() const override { return activeMonitor() != nullptr; }
    bool anyMonitorIsConnectionTesting() const override;
    void tellAllURLMonitorsToTest() override;
    void tellMonitorSessionsToReEvaluateSamplesDueToConnectionOutage() override;
    void setURLfailureOutageThreshhold(std::int64_t threshold) override;
    std::vector<std::string> autosavingSessionFileNames() override { return URLMonitorSessionFilenames(); }
    void loadMonitorFromSavedSessionURL(const std::string& url, bool cancelAutoStart, bool includeData) override;
    void tellMonitorSessionsToStopAndAutosave() override;

private:
    urlTester& addMonitor();

    URLMonitorServices services_;
    RunLoop& runLoop_;
    URLMonitorHost& host_;
    ProbeFactory makeProbe_;
    RecentConfigurations recent_;
    SessionOpener openSession_;
    URLMonitorLogListener* logListener_ = nullptr;
    std::vector<std::unique_ptr<urlTester>> monitors_;
    // The window set-up delay of each new monitor; destroyed with the monitor's entry.
    std::vector<std::pair<const urlTester*, std::unique_ptr<Timer>>> setUpTimers_;
    std::int64_t numberOfAllocedURLMonitors_ = 0;
};

}  // namespace vantorel
