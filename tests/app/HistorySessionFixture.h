/*
 * Test scaffolding for NetworkHistorySession: a host that counts or stores every call the session
 * makes back to its controller, and a fixture that builds a session over TrafficFixture's monitor
 * and fakes. The session reads the monitor and outage events through the host and reports reloads,
 * status text and shown settings into the host's record fields. A test inspects those fields and
 * can reset them with clearRecords between steps. The constructor body runs after all members are
 * initialised, so settings and host exist when makeSession builds the session from them.
 */
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "app/NetworkHistorySession.h"
#include "traffic/HistoryFileSupport.h"
#include "traffic/TrafficFixture.h"

namespace vantorel::test {

// The controller's side of a network history session, recording what the session asks.
class RecordingHistoryHost final : public NetworkHistorySessionHost {
public:
    explicit RecordingHistoryHost(TrafficMonitor& monitor) : monitor_(monitor) {}
    TrafficMonitor& trafficMonitor() override { return monitor_; }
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

    // Clears events and the per-call records, but leaves monitorNames, autosaveShown and
    // policyShown as they are.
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
};

// A traffic monitor over fakes with a network history session on top.
class HistorySessionFixture : public TrafficFixture {
protected:
    HistorySessionFixture() { makeSession(); }

    // Assigning to the unique_ptr destroys any earlier session, so a test can call this again for
    // a fresh session on the same settings and host, for example after rememberAutosaveFolder.
    void makeSession() { session = std::make_unique<NetworkHistorySession>(platform_, settings, host); }

    std::filesystem::path sessionsFolder() const { return env.files.layout().documentsDirectory / "Vantorel Sessions"; }

    // Stores a bookmark of an existing autosave folder, as an earlier run would have.
    void rememberAutosaveFolder(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        const std::string path = folder.string();
        // The preference holds the folder path's bytes as data, without a terminating zero.
        env.preferences.set("pre10_7_3_autosaveDirectory_as_NSData", pl::Data(path.begin(), path.end()));
    }

    InterfaceEntry& addInterface(const std::string& key, std::int64_t slotTotal, std::int64_t records, double seed,
                                 double displayed = 10.0)
    {
        // insert_or_assign replaces any entry already under the key and returns the stored entry,
        // so callers can set further fields on it.
        return monitor->masterNIClookup
            .insert_or_assign(key, makeHistoryEntry(key, slotTotal, records, seed, displayed))
            .first->second;
    }

    Settings settings{env.preferences};
    // The base class is initialised before this member, so the monitor already exists when the
    // host binds to it.
    RecordingHistoryHost host{*monitor};
    std::unique_ptr<NetworkHistorySession> session;
};

}  // namespace vantorel::test
