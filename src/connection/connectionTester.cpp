#include "connection/connectionTester.h"

namespace vantorel {

connectionTester::connectionTester(Platform& platform, ConnectionTestSettings& settings, ActivityLog& activityLog,
                                   ConnectionReports* reports, PingEngineFactory pingEngines)
    : platform_(platform), settings_(settings), activityLog_(activityLog), connectionStatusCenter_(reports),
      httpClient_(&platform.http), pingEngineFactory_(std::move(pingEngines))
{
    // Creation order: testing settings from the preferences, then the regime they name, then the
    // status line and the first probe.
    maxConnectionTestIntervalSeconds_ = 30.0;
    currentConnectionTestIntervalSeconds_ = 5.0;
    ACT_TestMethod_ = settings_.connectionTestMethodTag();
    setConnectionTestIntervalFromTag(settings_.connectionTestIntervalTag());
    currentlyTesting_ = settings_.connectionTestingSwitch();

    // The names (and where their files are) first, so a regime kept in a subfolder loads too.
    testRegimeNames_ = loadTestRegimeNames();
    loadTestRegimeSpecifiedInPrefs();
    scheduleCreationTasks();
}

connectionTester::~connectionTester() = default;

void connectionTester::activityLogEntry(std::string_view text)
{
    activityLog_.activityLogEntry(text);
}

}  // namespace vantorel
