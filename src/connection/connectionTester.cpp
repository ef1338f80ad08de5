#include "connection/connectionTester.h"

#include <utility>

namespace vantorel {

connectionTester::connectionTester(Platform& platform, ConnectionTestSettings& settings, ActivityLog& activityLog,
                                   ConnectionReports* reports, PingEngineFactory pingEngines)
    : platform_(platform), settings_(settings), activityLog_(activityLog),
      store_(platform.files, platform.log, settings), connectionStatusCenter_(reports), httpProbe_(&platform.http),
      pingProbe_(std::move(pingEngines), platform.log, "connection tester", kProbeTimeoutSeconds)
{
    // Creation order: testing settings from the preferences, then the regime they name, then the
    // status line and the first probe.
    maxConnectionTestIntervalSeconds_ = 30.0;
    currentConnectionTestIntervalSeconds_ = 5.0;
    ACT_TestMethod_ = settings_.connectionTestMethodTag();
    setConnectionTestIntervalFromTag(settings_.connectionTestIntervalTag());
    currentlyTesting_ = settings_.connectionTestingSwitch();

    // The names (and where their files are) first, so a regime kept in a subfolder loads too.
    testRegimeNames_ = store_.loadTestRegimeNames();
    loadTestRegimeSpecifiedInPrefs();
    scheduleCreationTasks();
}

connectionTester::~connectionTester() = default;

void connectionTester::activityLogEntry(std::string_view text) { activityLog_.activityLogEntry(text); }

// --- Address records ---------------------------------------------------------------------------

AddressList connectionTester::urlDictArrayFromURLStringArray(std::span<const std::string> addresses)
{
    return makeAddressList(addresses);
}

AddressList connectionTester::urlDictArrayFromURLStringArray(std::span<const char* const> addresses)
{
    return makeAddressList(addresses);
}

void connectionTester::recordSuccessfulTestStats(AddressRecord& record)
{
    incrementCounter(record, kTotalTestsKey);
    incrementCounter(record, kSuccessfulTestsKey);
}

void connectionTester::recordFailedTestStats(AddressRecord& record)
{
    incrementCounter(record, kTotalTestsKey);
    incrementCounter(record, kFailedTestsKey);
}

// --- The current regime ------------------------------------------------------------------------

void connectionTester::loadTestRegimeSpecifiedInPrefs()
{
    TestRegime regime;
    if (auto name = store_.currentTestRegimeName()) {
        currentTestRegimeName_ = *name;
        regime = store_.regimeWithName(*name);
    } else {
        currentTestRegimeName_ = defaultRegimeName_;
        regime = store_.defaultTestRegime();
    }
    // An unreadable file fell back to the built-in regime: say so, rather than showing the
    // built-in lists under the file's name (and later saving them into it).
    if (regime.regimeName) currentTestRegimeName_ = defaultRegimeName_;
    setTestRegimeFromDict(std::move(regime));
}

void connectionTester::setTestRegimeFromDict(TestRegime regime)
{
    httpURLArray_ = std::move(regime.httpURLArray);
    pingURLArray_ = std::move(regime.pingURLArray);
    pingIPAddressArray_ = std::move(regime.pingIPAddressArray);
    httpURLArrayIndex_ = 0;
    pingURLArrayIndex_ = 0;
    pingIPAddressArrayIndex_ = 0;
}

bool connectionTester::saveTestRegime(std::string_view name)
{
    return store_.saveTestRegime(name, TestRegime{std::nullopt, httpURLArray_, pingURLArray_, pingIPAddressArray_});
}

}  // namespace vantorel
