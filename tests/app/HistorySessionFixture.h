#pragma once

#include "app/NetworkHistorySession.h"
#include "traffic/HistoryFileSupport.h"
#include "traffic/TrafficFixture.h"

#include <string>
#include <tuple>
#include <vector>

namespace vantorel::test {

// The controller's side of a network history session, recording what the session asks.
class RecordingHistoryHost final : public NetworkHistorySessionHost {
public:
    RecordingHistoryHost(TrafficMonitor& monitor, const std::int64_t& maxNICs, const std::int64_t& capacity,
                         const std::int64_t& increment)
        : monitor_(monitor), maxNICs_(maxNICs), capacity_(capacity), increment_(increment)
    {
    }
    TrafficMonitor& trafficMonitor() override { return monitor_; }
    std::int64_t maxNICsToSave() const override { return maxNICs_; }
    std::int64_t maxHistoryGraphSamples() const override { return capacity_; }
    std::int64_t hgSampleBufferIncrementSize() const override { return increment_; }
    pl::Array& networkOutageLogEvents() override { return events; }
    void generateOutageLog() override { ++outageLogRebuilds; }
    void showNetworkStatusPanel() override { ++panelShown; }
    void markHistoryGraphNeedsDisplay() override { ++historyRedraws; }
    std::vector<std::string> autosavingURLMonitorSessionFileNames() const override { return monitorNames; }
    void loadMonitorFromSavedSessionURL(const std::string& url, bool cancelAutoStart, bool includeData) override
    {
        reopened.emplace_back(url, cancelAutoStart, includeData);
    }
    void showNetworkHistoryStatus(std::string_view text) override { statusLines.emplace_back(text); }
    void showAutosaveState(bool on) override { autosaveShown = on; }
    void showAutoloadPolicy(std::int64_t tag) override { policyShown = tag; }

    void clearRecords()
    {
        events.clear();
        outageLogRebuilds = panelShown = historyRedraws = 0;
        reopened.clear();
        statusLines.clear();
    }

    pl::Array events;
    int outageLogRebuilds = 0, panelShown = 0, historyRedraws = 0;
    std::vector<std::string> monitorNames;
    std::vector<std::tuple<std::string, bool, bool>> reopened;
    std::vector<std::string> statusLines;
    std::optional<bool> autosaveShown;
    std::optional<std::int64_t> policyShown;

private:
    TrafficMonitor& monitor_;
    const std::int64_t& maxNICs_;
    const std::int64_t& capacity_;
    const std::int64_t& increment_;
};

// A traffic monitor over fakes with a network history session on top, and the controller's
// variables the session shares as plain fields.
class HistorySessionFixture : public TrafficFixture {
protected:
    HistorySessionFixture() { makeSession(); }

    void makeSession()
    {
        session = std::make_unique<NetworkHistorySession>(
            platform_, host,
            NetworkHistorySessionVariables{NSH_AutoSaveState, NSH_AutoSaveFileName, networkStatusHistoryAutosaveFilenumber,
                                           autoloadPolicy});
    }

    std::filesystem::path sessionsFolder() const { return env.files.layout().documentsDirectory / "Vantorel Sessions"; }

    // Stores a bookmark of an existing autosave folder, as an earlier run would have.
    void rememberAutosaveFolder(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        const std::string path = folder.string();
        env.preferences.set("pre10_7_3_autosaveDirectory_as_NSData", pl::Data(path.begin(), path.end()));
    }

    InterfaceEntry& addInterface(const std::string& key, std::int64_t slotTotal, std::int64_t records, double seed,
                                 double displayed = 10.0)
    {
        return monitor->masterNIClookup.insert_or_assign(key, makeHistoryEntry(key, slotTotal, records, seed, displayed))
            .first->second;
    }

    bool NSH_AutoSaveState = true;
    std::optional<std::string> NSH_AutoSaveFileName;
    std::int64_t networkStatusHistoryAutosaveFilenumber = 0;
    std::int64_t autoloadPolicy = 1;
    RecordingHistoryHost host{*monitor, maxNICsToSave, maxHistoryGraphSamples, hgSampleBufferIncrementSize};
    std::unique_ptr<NetworkHistorySession> session;
};

}  // namespace vantorel::test
