#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "urlmonitor/URLMonitorHost.h"
#include "urlmonitor/URLMonitorProbe.h"

namespace vantorel::test {

// A probe the test answers by hand; it records every request.
class FakeURLProbe final : public URLMonitorProbe {
public:
    struct Shared {
        std::vector<URLProbeRequest> requests;
        int cancels = 0;
        std::function<void(const URLProbeOutcome&)> pending;
    };
    explicit FakeURLProbe(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void start(const URLProbeRequest& request, std::function<void(const URLProbeOutcome&)> finished) override
    {
        shared_->requests.push_back(request);
        shared_->pending = std::move(finished);
    }
    bool isRunning() const override { return static_cast<bool>(shared_->pending); }
    void cancel() override
    {
        if (shared_->pending) ++shared_->cancels;
        shared_->pending = nullptr;
    }

private:
    std::shared_ptr<Shared> shared_;
};

// Answers the test under way of a probe's shared state.
inline void answer(FakeURLProbe::Shared& probe, bool success, const std::string& failureText = {})
{
    auto finished = std::move(probe.pending);
    probe.pending = nullptr;
    if (finished) finished(URLProbeOutcome{success, failureText});
}

class RecordingURLMonitorHost final : public URLMonitorHost {
public:
    std::int64_t URLfailureOutageThreshhold() const override { return threshold; }
    void reportStoppingURLTester() override
    {
        ++stoppingReports;
        if (onStoppingReport) onStoppingReport();
    }
    bool use12HourTimeFormat() const override { return false; }
    bool hasAutosaveDirectory() const override { return folder.has_value(); }
    void getAutosaveDirectory() override { ++folderRequests; }
    std::optional<std::string> autosaveDirectoryURL() const override { return folder; }
    std::string getULMonitorAutosaveFilename() override
    {
        return "URL Monitor Session " + std::to_string(++autosaveNamesGiven) + ".vrms";
    }
    void activateSaveSessionMenuItem() override { saveSessionMenuItemActive = true; }
    void enableFileMenuItemsForLoadedURLMonitors(bool enable) override { fileMenuItemsEnabled = enable; }
    bool userEverChoseQuit() const override { return quitChosen; }
    void terminateApplication() override { ++terminations; }

    std::int64_t threshold = 6;
    int stoppingReports = 0;
    std::function<void()> onStoppingReport;
    std::optional<std::string> folder = "file:///home/u/Vantorel%20Sessions/";
    int folderRequests = 0;
    int autosaveNamesGiven = 0;
    bool saveSessionMenuItemActive = false;
    std::optional<bool> fileMenuItemsEnabled;
    bool quitChosen = false;
    int terminations = 0;
};

}  // namespace vantorel::test
