// Autosaves a large network history over and over until it is killed, printing "saved N" after
// save N is complete. Record values, add indexes and the single outage event all carry N, so a
// reader can tell that a file on disk comes whole from one save.
//
//   history_autosave_helper FOLDER
#include <cstdio>

#include "app/NetworkHistorySession.h"
#include "support/Fakes.h"
#include "traffic/HistoryFileSupport.h"

using namespace vantorel;

namespace {

constexpr std::int64_t kSlots = 100'000;

class Host final : public NetworkHistorySessionHost {
public:
    explicit Host(TrafficMonitor& monitor) : monitor_(monitor) {}
    TrafficMonitor& trafficMonitor() override { return monitor_; }
    pl::Array& networkOutageLogEvents() override { return events; }
    void generateOutageLog() override {}
    void showNetworkStatusPanel() override {}
    void markHistoryGraphNeedsDisplay() override {}
    pl::Array events;

private:
    TrafficMonitor& monitor_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: history_autosave_helper FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    test::TestPlatform env;
    const std::string path = folder.string();
    env.preferences.set("pre10_7_3_autosaveDirectory_as_NSData", pl::Data(path.begin(), path.end()));
    Platform platform = env.platform();

    TrafficParameters parameters;
    parameters.maxHistoryGraphSamples = kSlots;
    parameters.maxNICsToSave = 3;
    TrafficMonitor monitor(platform, env.interfaceCounters, parameters);
    for (const char* key : {"eth0", "wlan0", "192.168.1.1#2"})
        monitor.masterNIClookup.emplace(key, test::makeHistoryEntry(key, kSlots, kSlots, 0));

    Host host(monitor);
    Settings settings(env.preferences);
    NetworkHistorySession session(platform, settings, host);
    session.getAutosaveDirectory();
    if (!session.autosaveDirectoryURL) {
        std::fprintf(stderr, "no autosave folder\n");
        return 1;
    }

    for (long round = 1;; ++round) {
        for (auto& [key, entry] : monitor.masterNIClookup) {
            for (std::int64_t i = 0; i < kSlots; ++i) {
                entry.hgDownSampleBuffer[i].value = static_cast<double>(round);
                entry.hgUpSampleBuffer[i].value = static_cast<double>(round) + 0.5;
            }
            entry.hgSampleAddIndex = kSlots - 1 - round % 1000;
        }
        host.events = pl::Array{pl::Dict{{"round", static_cast<std::int64_t>(round)}}};
        session.autoSaveNetworkStatusHistory();
        std::printf("saved %ld\n", round);
        std::fflush(stdout);
    }
}
