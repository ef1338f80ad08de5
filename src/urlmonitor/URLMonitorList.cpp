/*
 * Owns the open URL Monitors in monitors_ as unique_ptrs and keeps the host informed about them.
 * addMonitor builds each monitor from the shared services, the shared RecentConfigurations and a
 * fresh probe from makeProbe_. newMonitor also numbers the monitor and schedules a one-shot timer
 * that loads its last-used settings; that timer's entry in setUpTimers_ is dropped when the
 * monitor closes. The test, re-evaluate and autosave broadcasts act only on monitors that are on,
 * while a threshold change reaches every monitor. closeMonitor is the one path out of the list.
 */
#include "urlmonitor/URLMonitorList.h"

#include <algorithm>

#include "traffic/NetworkHistoryFile.h"

namespace vantorel {

URLMonitorList::URLMonitorList(URLMonitorServices services, ProbeFactory makeProbe)
    : services_(services), runLoop_(services.runLoop), host_(services.host), makeProbe_(std::move(makeProbe)),
      recent_(services.settings)
{
    // Since the vector holds unique_ptrs, addresses given out in timers and references survive its
    // growth; the reserve only spares early reallocations.
    monitors_.reserve(4);
}

URLMonitorList::~URLMonitorList() = default;

urlTester& URLMonitorList::addMonitor()
{
    monitors_.push_back(std::make_unique<urlTester>(
        URLMonitorContext{services_.runLoop, services_.dialogs, services_.host, services_.settings, recent_,
                          services_.log, services_.announcer, services_.alerts},
        makeProbe_()));
    return *monitors_.back();
}

urlTester& URLMonitorList::newMonitor()
{
    urlTester& monitor = addMonitor();
    // The counter rises before the title is set, so the first monitor is "URL Monitor 1"; it never
    // falls on close, so numbers are not reused.
    ++numberOfAllocedURLMonitors_;
    monitor.setWindowTitle("URL Monitor " + std::to_string(numberOfAllocedURLMonitors_));
    urlTester* created = &monitor;
    // The timer holds a raw pointer; closeMonitor erases this entry, and with it the Timer, before
    // the monitor is destroyed.
    setUpTimers_.emplace_back(created, runLoop_.scheduleTimer(kWindowSetUpDelay, false, [created] {
        created->loadLastUsedSettingsUnlessConfigured();
    }));
    return monitor;
}

void URLMonitorList::closeMonitor(urlTester& monitor)
{
    auto it =
        std::find_if(monitors_.begin(), monitors_.end(), [&](const auto& entry) { return entry.get() == &monitor; });
    // A monitor that is not in the list is ignored, so closing it twice does nothing.
    if (it == monitors_.end()) return;
    // windowWillClose runs while the monitor is still listed.
    monitor.windowWillClose();
    std::erase_if(setUpTimers_, [&](const auto& entry) { return entry.first == &monitor; });
    // Destroyed only after it left the list, so the broadcasts below never reach it.
    std::unique_ptr<urlTester> closing = std::move(*it);
    monitors_.erase(it);
    // Reported after the erase, so any query the host makes back into this list no longer finds
    // the closing monitor.
    host_.reportStoppingURLTester();
    if (monitors_.empty()) {
        host_.enableFileMenuItemsForLoadedURLMonitors(false);
        // A quit that waited for the last monitor window goes ahead now.
        if (host_.userEverChoseQuit()) host_.terminateApplication();
    }
}

void URLMonitorList::closeEmptyMonitors()
{
    // The monitors are gathered first because closeMonitor erases from monitors_, which would
    // invalidate the iterators of a loop over it.
    std::vector<urlTester*> empty;
    for (const auto& monitor : monitors_)
        if (!monitor->testResults) empty.push_back(monitor.get());
    for (urlTester* monitor : empty) closeMonitor(*monitor);
}

urlTester* URLMonitorList::activeMonitor() const
{
    for (const auto& monitor : monitors_)
        if (monitor->on) return monitor.get();
    return nullptr;
}

std::vector<std::string> URLMonitorList::URLMonitorSessionFilenames()
{
    std::vector<std::string> names;
    // Without a chosen autosave folder the list is empty, even if monitors are autosaving.
    const std::optional<std::string> folder = host_.autosaveDirectoryURL();
    if (!folder) return names;
    // A monitor that has not autosaved yet takes its name now: its autosave at quit writes the
    // file this list promises.
    for (const auto& monitor : monitors_)
        if (monitor->on && monitor->config().autosaveOn) names.push_back(*folder + monitor->saveFileName());
    return names;
}

bool URLMonitorList::anyMonitorIsConnectionTesting() const
{
    // Every monitor is checked, including those that are off.
    return std::any_of(monitors_.begin(), monitors_.end(), [](const auto& m) { return m->isConnectionTesting(); });
}

void URLMonitorList::tellAllURLMonitorsToTest()
{
    for (const auto& monitor : monitors_)
        if (monitor->on) monitor->rescheduleNextHTTPNetworkTest();
}

void URLMonitorList::tellMonitorSessionsToReEvaluateSamplesDueToConnectionOutage()
{
    for (const auto& monitor : monitors_)
        if (monitor->on) monitor->reEvaluateSamplesAfterACT_ConnectionOutageDeclaration();
}

void URLMonitorList::setURLfailureOutageThreshhold(std::int64_t threshold)
{
    // Every monitor takes the threshold, whether it is on or not.
    for (const auto& monitor : monitors_) monitor->URLfailureOutageThreshhold = threshold;
}

void URLMonitorList::loadMonitorFromSavedSessionURL(const std::string& url, bool cancelAutoStart, bool includeData)
{
    // The monitor joins the list before the open is tried, so a failure leaves through
    // closeMonitor like any window close: the host is told, and a pending quit may end.
    urlTester& monitor = addMonitor();
    host_.enableFileMenuItemsForLoadedURLMonitors(true);
    // An installed opener takes the place of the built-in file reading, and its failure is logged
    // without a reason.
    if (openSession_) {
        if (openSession_(monitor, url, cancelAutoStart, includeData)) return;
        services_.log.log(LogLevel::Warning, "URL Monitor session could not be opened: " + url);
        closeMonitor(monitor);
        return;
    }
    // This default text is kept when the URL gives no file path.
    std::string error = "not a file URL";
    if (const auto path = pathForFileURLString(url)) {
        // With includeData the whole session is opened; without it, only the file's configuration
        // starts a new active session.
        const bool opened = includeData ? monitor.openSession(*path, cancelAutoStart, &error)
                                        : monitor.newActiveSessionFromConfigOfSessionFileURL(*path, &error);
        if (opened) return;
    }
    services_.log.log(LogLevel::Warning, "URL Monitor session could not be opened: " + url + ": " + error);
    closeMonitor(monitor);
}

void URLMonitorList::tellMonitorSessionsToStopAndAutosave()
{
    // Monitors that are on with autosave off are left running.
    for (const auto& monitor : monitors_)
        if (monitor->on && monitor->config().autosaveOn) monitor->stopAndAutosave();
}

}  // namespace vantorel
