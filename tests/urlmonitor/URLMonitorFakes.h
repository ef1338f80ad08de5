/*
 * Test doubles for the URL monitor. FakeURLProbe keeps its state in a Shared object that the test
 * holds too, so the test can see each request and drive the callbacks after the monitor has taken
 * ownership of the probe. respond delivers a response header to the test under way, finish and
 * answer end it, and all three do nothing when no test is pending. FixedAnnouncementSettings
 * returns fixed answers plus two adjustable fields. RecordingURLMonitorHost answers the host's
 * questions from public fields and counts or records each report, so that tests can set the
 * environment and read back what the monitor did.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alerts/AnnouncementSettings.h"
#include "urlmonitor/URLMonitorHost.h"
#include "urlmonitor/URLMonitorProbe.h"

namespace vantorel::test {

// A probe the test answers by hand; it records every request.
class FakeURLProbe final : public URLMonitorProbe {
public:
    // Held through shared_ptr, so the test can still read it after the probe is destroyed.
    struct Shared {
        std::vector<URLProbeRequest> requests;
        int cancels = 0;
        // The callbacks of the test under way; the probe counts as running while their finished
        // callback is set.
        URLProbeCallbacks pending;
    };
    explicit FakeURLProbe(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void start(const URLProbeRequest& request, URLProbeCallbacks callbacks) override
    {
        shared_->requests.push_back(request);
        // A new start replaces any pending callbacks without counting a cancel.
        shared_->pending = std::move(callbacks);
    }
    bool isRunning() const override { return static_cast<bool>(shared_->pending.finished); }
    void cancel() override
    {
        // A cancel counts only when a test was under way, so a second cancel adds nothing.
        if (shared_->pending.finished) ++shared_->cancels;
        shared_->pending = {};
    }

private:
    std::shared_ptr<Shared> shared_;
};

// The response header of the HTTP test under way.
inline void respond(FakeURLProbe::Shared& probe, int statusCode, HttpHeaderFields fields = {},
                    std::int64_t expectedBytes = -1)
{
    // This does not clear the pending callbacks; the test stays under way until it is finished.
    if (probe.pending.didReceiveResponse)
        probe.pending.didReceiveResponse(URLProbeResponse{statusCode, std::move(fields), expectedBytes});
}

// Ends the test under way with this outcome.
inline void finish(FakeURLProbe::Shared& probe, const URLProbeOutcome& outcome)
{
    // The callback is moved out and the pending callbacks are cleared before it is called, so the
    // probe reports not running inside it, and a new start made from within the callback is not
    // wiped afterwards.
    auto finished = std::move(probe.pending.finished);
    probe.pending = {};
    if (finished) finished(outcome);
}

// Answers the test under way of a probe's shared state.
inline void answer(FakeURLProbe::Shared& probe, bool success, const std::string& failureText = {})
{
    finish(probe, URLProbeOutcome{success, failureText});
}

struct FixedAnnouncementSettings final : AnnouncementSettings {
    bool announceNetworkStatus() const override { return false; }
    bool webStatusSounds() const override { return speakWebStatus; }
    std::int64_t internetConnectionSystemNotificationPolicy() const override { return 3; }
    // The only policy a test can change, besides speakWebStatus.
    std::int64_t URL_MonitoringSystemNotificationPolicy() const override { return urlPolicy; }
    bool speakWebStatus = true;
    std::int64_t urlPolicy = 0;
};

class RecordingURLMonitorHost final : public URLMonitorHost {
public:
    std::int64_t URLfailureOutageThreshhold() const override { return threshold; }
    void reportStoppingURLTester() override
    {
        ++stoppingReports;
        // The hook lets a test act at the moment the stop is reported.
        if (onStoppingReport) onStoppingReport();
    }
    // Always the 24-hour clock.
    bool use12HourTimeFormat() const override { return false; }
    // An autosave folder exists exactly when folder is set; asking for one only counts the
    // request.
    bool hasAutosaveDirectory() const override { return folder.has_value(); }
    void getAutosaveDirectory() override { ++folderRequests; }
    std::optional<std::string> autosaveDirectoryURL() const override { return folder; }
    std::string getULMonitorAutosaveFilename() override
    {
        // Each call gives a new name numbered from 1, so a repeated name shows that the monitor
        // kept its first one.
        return "URL Monitor Session " + std::to_string(++autosaveNamesGiven) + ".vrms";
    }
    void activateSaveSessionMenuItem() override { saveSessionMenuItemActive = true; }
    void enableFileMenuItemsForLoadedURLMonitors(bool enable) override { fileMenuItemsEnabled = enable; }
    bool internetConnectionIsDown() const override { return connectionDown; }
    bool connectionTesterIsTesting() const override { return testerTesting; }
    void reportGoodURLResponse() override { reports.push_back("goodURL"); }
    void reportURLRequestFailure() override { reports.push_back("URLFailure"); }
    void reportGoodIPAddressResponse() override { reports.push_back("goodIP"); }
    void reportIPAddressRequestFailure() override { reports.push_back("IPFailure"); }
    std::optional<std::string> customUserAgent() const override { return userAgent; }
    std::int64_t maxHistoryGraphSamples() const override { return maxSamples; }
    bool userEverChoseQuit() const override { return quitChosen; }
    void terminateApplication() override { ++terminations; }

    std::int64_t threshold = 6;
    int stoppingReports = 0;
    std::function<void()> onStoppingReport;
    // The folder URL ends in a slash and escapes its blank, so file names are appended directly.
    std::optional<std::string> folder = "file:///home/u/Vantorel%20Sessions/";
    int folderRequests = 0;
    int autosaveNamesGiven = 0;
    bool saveSessionMenuItemActive = false;
    // Left empty until the monitor sets it, so that "never called" can be told apart from false.
    std::optional<bool> fileMenuItemsEnabled;
    bool connectionDown = false;
    bool testerTesting = false;
    std::vector<std::string> reports;
    std::optional<std::string> userAgent;
    std::int64_t maxSamples = 100000;
    bool quitChosen = false;
    int terminations = 0;
};

}  // namespace vantorel::test
