/*
 * Tests the connectionStatus controller against a fake platform whose run loop advances simulated
 * time, and whose dialogs, preferences, interface counters, HTTP client and power events are all
 * scripted and recorded. Each controller is built from the platform, a Settings over the shared
 * preference store and a recording view, then started with applicationDidFinishLaunching and a
 * short run-loop advance so that its deferred startup work runs. Tests write preferences before
 * launch and read the same store afterwards, because the controller persists its state there. The
 * checks cover defaults, stored values, tag tables, timers, quit, sleep and wake, log export,
 * e-mail alerts and graph auto-scrolling.
 */
#include "app/connectionStatus.h"

#include <gtest/gtest.h>

#include "app/RecordingMainInterface.h"
#include "connection/TestRegime.h"
#include "plist/XmlPlist.h"
#include "support/Fakes.h"
#include "support/OffMainThread.h"
#include "support/RecordingAlertSender.h"

namespace vantorel {
namespace {

// Shared fixture: each test gets a fresh fake platform, preference store and recording view, so
// nothing leaks between tests.
class ConnectionStatusTest : public ::testing::Test {
protected:
    // Builds and launches a controller the standard way. The space in the resource directory lets
    // the manual test check that the opened URL is percent-encoded.
    std::unique_ptr<connectionStatus> launch()
    {
        connectionStatus::Options options;
        options.resourceDirectory = "/opt/vantorel resources";
        auto controller = std::make_unique<connectionStatus>(platform_, settings, view, options);
        controller->applicationDidFinishLaunching();
        // The 0.2 s advance lets startup work queued on the run loop finish, so tests can treat
        // startup as complete once this returns.
        env.runLoop.advance(0.2);
        return controller;
    }

    // The members are initialised in declaration order, so env must come first: platform_ and
    // settings are built from it.
    test::TestPlatform env;
    Platform platform_ = env.platform();
    Settings settings{env.preferences};
    test::RecordingMainInterface view;
};

using ConnectionStatusDeathTest = ConnectionStatusTest;

// The suite name ends in DeathTest, which makes gtest run it before the other suites. It only
// asserts when the build has main-thread checks enabled.
TEST_F(ConnectionStatusDeathTest, EntryPointsFromAnotherThreadFailAtOnce)
{
    if (!kMainThreadChecks) GTEST_SKIP() << test::kNoMainThreadChecks;
    auto c = launch();
    EXPECT_DEATH(test::callOffTheMainThread([&] { c->applicationShouldTerminate(); }),
                 "applicationShouldTerminate.*called off the main thread");
    EXPECT_DEATH(test::callOffTheMainThread([&] { c->getSamplesFromNetworkDevices(); }),
                 "getSamplesFromNetworkDevices.*called off the main thread");
}

// A new user sees the status panel before the first question, and sampling runs while the
// autosave folder chooser is open.
TEST_F(ConnectionStatusTest, FirstStartShowsThePanelBeforeAskingAndSamplesWhileTheFolderIsChosen)
{
    // Captures the view's call list at the moment the alert appears, to prove that the panel was
    // placed and shown before the question.
    std::vector<std::string> callsWhenAsked;
    env.dialogs.whileAsking = [&](const AlertRequest&) { callsWhenAsked = view.calls; };
    env.interfaceCounters.set("en0", 1000, 500);
    // -1 is the value left if the chooser callback never runs, which fails the later check of at
    // least 4.
    std::int64_t samplesWhileChoosing = -1;
    // Filled in after construction. The chooser callback only fires during launch, so it never
    // reads the null pointer.
    connectionStatus* controller = nullptr;
    env.dialogs.whileChoosing = [&](const FileRequest& request) {
        EXPECT_TRUE(std::filesystem::is_directory(request.proposedPath));  // the chooser starts there
        // hgSampleAddIndex grows with each history sample for en0. Reading it before and after
        // isolates the samples taken while the chooser was open.
        const std::int64_t before = controller->traffic().masterNIClookup.at("en0").hgSampleAddIndex;
        // Five 2 s steps at the default 2 s interval. The check allows for 4 because the first
        // step may fall before the next scheduled round.
        for (int i = 0; i < 5; ++i) {
            env.interfaceCounters.add("en0", 10'000, 1'000);
            env.runLoop.advance(2.0);
        }
        samplesWhileChoosing = controller->traffic().masterNIClookup.at("en0").hgSampleAddIndex - before;
    };
    // Queues the folder that the chooser will return, so the autosave directory gets set.
    env.dialogs.pathAnswers.push_back(env.files.layout().documentsDirectory / "Vantorel Sessions");
    // Built by hand instead of with launch(), because the controller pointer must be set before
    // applicationDidFinishLaunching triggers the chooser callback.
    connectionStatus c(platform_, settings, view, {});
    controller = &c;
    c.applicationDidFinishLaunching();
    env.runLoop.advance(0.2);

    ASSERT_EQ(env.dialogs.alerts.size(), 1u);
    EXPECT_EQ(callsWhenAsked, (std::vector<std::string>{"placeNetworkStatusPanel", "showNetworkStatusPanel"}));
    ASSERT_EQ(env.dialogs.fileRequests.size(), 1u);
    EXPECT_GE(samplesWhileChoosing, 4);
    EXPECT_TRUE(c.historySession().autosaveDirectoryURL.has_value());
}

// The counters of a user regime's addresses survive the run: quit writes them to its file.
TEST_F(ConnectionStatusTest, QuitSavesTheUserRegimesCounters)
{
    // The same two hosts serve as both URL lists, with one IP entry, so the saved file can be
    // compared entry by entry.
    const std::vector<std::string> hosts = {"one.test", "two.test"};
    const TestRegime regime{std::nullopt, connectionTester::urlDictArrayFromURLStringArray(hosts),
                            connectionTester::urlDictArrayFromURLStringArray(hosts),
                            connectionTester::urlDictArrayFromURLStringArray(std::vector<std::string>{"192.0.2.1"})};
    const auto file = env.files.layout().applicationDataDirectory / "Test Regimes" / "Mine";
    std::filesystem::create_directories(file.parent_path());
    // The regime is written to the user regime folder before launch, so that startup loads it
    // under the stored name "Mine".
    ASSERT_TRUE(pl::writeXmlFileAtomically(file, regime.toPropertyList()));
    env.preferences.set("currentTestRegimeName", "Mine");
    env.preferences.set("ConnectionTestMethodTag", 3);  // HTTP only

    auto c = launch();
    // After one more second exactly one HTTP request is outstanding. It is completed with status
    // 200 before quitting.
    env.runLoop.advance(1.0);
    ASSERT_EQ(env.http.count(), 1u);
    env.http.complete(0, 200);
    c->applicationShouldTerminate();

    // Re-reads the file that quit rewrote. Both counter keys of the first HTTP entry must now read
    // 1 after the single successful response.
    auto saved = TestRegime::fromPropertyList(*pl::readXmlFile(file).value);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->httpURLArray[0].at("t"), pl::Value(1));
    EXPECT_EQ(saved->httpURLArray[0].at("s"), pl::Value(1));
}

// Launches against an empty preference store and checks each default the controller falls back to.
TEST_F(ConnectionStatusTest, EmptyStoreGivesEveryDefaultAndOffersTheManual)
{
    auto c = launch();
    ASSERT_TRUE(c->startupFinished());
    EXPECT_EQ(c->networkState(), ConnectionState::NotTesting);
    EXPECT_DOUBLE_EQ(c->testInterval(), 2.0);
    EXPECT_DOUBLE_EQ(c->routerDiscoveryInterval, 120.0);
    EXPECT_EQ(c->URLfailureOutageThreshhold(), 6);
    EXPECT_FALSE(c->use12HourTimeFormat());
    EXPECT_FALSE(c->customUserAgent().has_value());
    EXPECT_TRUE(c->announceNetworkStatus());
    EXPECT_FALSE(c->pingSounds());
    EXPECT_TRUE(c->webStatusSounds());
    EXPECT_TRUE(c->graphIsLogType());
    EXPECT_EQ(c->clippingSampleThreshhold(), 4);
    EXPECT_EQ(c->outlierThreshhold(), 5);
    EXPECT_EQ(c->statusItemDrawingStyle(), 0);
    EXPECT_TRUE(c->traffic().parameters.statusMenuState);
    EXPECT_EQ(c->maxHistoryGraphSamples(), 30000);
    EXPECT_EQ(c->traffic().parameters.hgSampleBufferIncrementSize, 10000);
    EXPECT_EQ(c->maxNICsToSave(), 3);
    EXPECT_EQ(c->traffic().parameters.numberOfEmptySamplesUntilDeviceExpires, 1000);
    EXPECT_EQ(c->realtimeGraph.realTimeScrollMode, 2);
    EXPECT_FALSE(c->securityScopedBookMarksPresentOnSystem);

    ASSERT_EQ(env.dialogs.alerts.size(), 1u);
    EXPECT_EQ(env.dialogs.alerts[0].messageText, "Display User Manual?");
    EXPECT_EQ(env.dialogs.alerts[0].informativeText, "The User Manual can be found under the Help menu.");
    EXPECT_EQ(env.dialogs.alerts[0].buttons, (std::vector<std::string>{"Show", "Cancel"}));
    // The launch counter is stored as a string, not a number.
    EXPECT_EQ(env.preferences.values["totalAppLaunches"], pl::Value("1"));

    // Startup shows the panel twice: once before the manual question and again after the full
    // interface is enabled.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"placeNetworkStatusPanel", "showNetworkStatusPanel",
                                                    "enableFullInterface", "showNetworkStatusPanel"}));
    EXPECT_TRUE(c->hasStatTimer());
    EXPECT_TRUE(c->hasRealtimeScrollTimer());
}

// All three launches share one preference store, so the counter climbs 1, 2, 3. Each controller is
// destroyed when its statement ends.
TEST_F(ConnectionStatusTest, LaunchCounterCountsAndTheManualIsOfferedOnlyOnTheFirstTwoLaunches)
{
    for (int launchNumber = 1; launchNumber <= 3; ++launchNumber) {
        env.dialogs.alerts.clear();
        launch();
        EXPECT_EQ(env.preferences.values["totalAppLaunches"], pl::Value(std::to_string(launchNumber)));
        // The manual alert appears on launches 1 and 2 but not on launch 3.
        EXPECT_EQ(env.dialogs.alerts.size(), launchNumber < 3 ? 1u : 0u) << "launch " << launchNumber;
    }
}

TEST_F(ConnectionStatusTest, ShowOpensTheManualAsFileUrl)
{
    // Answers the alert with its first button, "Show".
    env.dialogs.alertAnswers.push_back(kAlertFirstButtonReturn);
    launch();
    ASSERT_EQ(env.desktop.opened.size(), 1u);
    // The resource directory's space is encoded as %20, and Help/page/vantorel_manual.html is
    // appended to it.
    EXPECT_EQ(env.desktop.opened[0], "file:///opt/vantorel%20resources/Help/page/vantorel_manual.html");
}

TEST_F(ConnectionStatusTest, StoredSettingsOverrideDefaultsInTheirStoredForms)
{
    // Tag 8 maps both the sample interval and router discovery to 10 s, as the tag table test
    // below also shows.
    env.preferences.set("interfaceSampleIntervalTag", 8);
    env.preferences.set("routerDiscoveryIntervalTag", 8);
    env.preferences.set("URLfailureOutageThreshhold", 9);
    env.preferences.set("use12HourTimeFormat", true);
    // Booleans stored as the strings "0" and "1" are read as false and true.
    env.preferences.set("announceNetworkStatus", "0");
    env.preferences.set("pingSounds", "1");
    env.preferences.set("NICgraphIsLogType", "0");
    env.preferences.set("User-agent", "probe/1.0");
    // History tag 0 at the 10 s interval gives 86,400 s / 10 s = 8,640 samples.
    env.preferences.set("maxHistoryGraphSamplesTag", 0);
    env.preferences.set("maxNICsToSave", 5);
    // "41" becomes "42" after this launch, which is past the first two launches, so no manual
    // alert is expected.
    env.preferences.set("totalAppLaunches", "41");
    env.preferences.set("NetworkStatusPanelLocation", "{{10, 20}, {900, 585}}");
    pl::Dict profile;
    profile["name"] = "Router";
    env.preferences.set("userAssignedDevicePropertiesDict", pl::Dict{{"10.0.0.1#2", profile}});

    auto c = launch();
    EXPECT_DOUBLE_EQ(c->testInterval(), 10.0);
    EXPECT_DOUBLE_EQ(c->routerDiscoveryInterval, 10.0);
    EXPECT_EQ(c->URLfailureOutageThreshhold(), 9);
    EXPECT_TRUE(c->use12HourTimeFormat());
    EXPECT_FALSE(c->announceNetworkStatus());
    EXPECT_TRUE(c->pingSounds());
    EXPECT_FALSE(c->graphIsLogType());
    EXPECT_EQ(c->customUserAgent(), "probe/1.0");
    EXPECT_EQ(c->maxHistoryGraphSamples(), 8640);  // one day at 10 s
    EXPECT_EQ(c->maxNICsToSave(), 5);
    EXPECT_EQ(env.preferences.values["totalAppLaunches"], pl::Value("42"));
    EXPECT_TRUE(env.dialogs.alerts.empty());
    EXPECT_EQ(view.placedFrame, "{{10, 20}, {900, 585}}");
    EXPECT_EQ(c->traffic().ipToDeviceNameDictionary["10.0.0.1#2"], pl::Value("Router"));
}

// Each value has a type its reader does not accept. The expectations match the empty-store
// defaults, so such a value counts as missing.
TEST_F(ConnectionStatusTest, ValuesOfTheWrongTypeReadAsAbsent)
{
    env.preferences.set("URLfailureOutageThreshhold", pl::Array{});
    env.preferences.set("totalAppLaunches", pl::Dict{});
    env.preferences.set("userAssignedDevicePropertiesDict", "not a dictionary");
    auto c = launch();
    EXPECT_EQ(c->URLfailureOutageThreshhold(), 6);
    // The launch count ignores the stored dictionary and starts again at "1".
    EXPECT_EQ(env.preferences.values["totalAppLaunches"], pl::Value("1"));
    EXPECT_TRUE(c->traffic().userAssignedDevicePropertiesDict.empty());
}

// Both launches share one view, so autoScrollShown is overwritten by the second launch.
TEST_F(ConnectionStatusTest, AutoScrollTimerFollowsTheStoredSwitch)
{
    env.preferences.set("autoScrollRealtimeGraphs", "0");
    auto off = launch();
    EXPECT_FALSE(off->hasRealtimeScrollTimer());
    EXPECT_EQ(view.autoScrollShown, false);
    EXPECT_EQ(off->realtimeGraph.realTimeScrollMode, 0);

    // Removing the key restores the default, which turns auto-scroll on.
    env.preferences.remove("autoScrollRealtimeGraphs");
    auto on = launch();
    EXPECT_TRUE(on->hasRealtimeScrollTimer());
    EXPECT_EQ(view.autoScrollShown, true);
}

// With no other input, the graph refreshes exactly once per simulated second: 5 refreshes in 5 s.
TEST_F(ConnectionStatusTest, TimersRunOnTheirPeriods)
{
    auto c = launch();
    const int refreshesBefore = view.graphRefreshes;
    env.runLoop.advance(5.0);
    EXPECT_EQ(view.graphRefreshes - refreshesBefore, 5);
    // The sampling timer is one-shot and re-armed by every round.
    EXPECT_TRUE(c->hasStatTimer());
}

// reportGoodURLResponse starts testing and marks the connection online. Three seconds later quit
// must stop it.
TEST_F(ConnectionStatusTest, QuitStopsTestingAndLogsTheStop)
{
    auto c = launch();
    c->reportGoodURLResponse();
    env.runLoop.advance(3.0);
    EXPECT_TRUE(c->applicationShouldTerminate());
    EXPECT_TRUE(c->userEverChoseQuit);
    EXPECT_EQ(c->networkState(), ConnectionState::NotTesting);
    ASSERT_EQ(c->networkOutageLogEvents.size(), 3u);  // started, online, stopped
    const pl::Value& event = c->networkOutageLogEvents.back();
    EXPECT_EQ(*event.find("logEntryType"), pl::Value(3));
    // The stop event is stamped with the simulated clock at the moment of quitting.
    EXPECT_EQ(event.find("testingStopDate")->asDate(), env.runLoop.now());
    // Quitting also cancels the sampling timer.
    EXPECT_FALSE(c->hasStatTimer());
}

// A sleep, then a wake 600 s later, yields one record that pairs both dates, and the last wake
// date is updated.
TEST_F(ConnectionStatusTest, SleepAndWakeAreRecordedAsPeriods)
{
    auto c = launch();
    const Date sleep = env.runLoop.now();
    env.powerEvents.sleep(sleep);
    EXPECT_TRUE(c->systemIsAsleep());
    const Date wake = sleep.addingTimeInterval(600);
    env.powerEvents.wake(wake);
    EXPECT_FALSE(c->systemIsAsleep());
    EXPECT_EQ(c->lastWakeDate(), wake);
    ASSERT_EQ(c->sleepWakeTimes.size(), 1u);
    EXPECT_EQ(c->sleepWakeTimes[0].find("sleepDate")->asDate(), sleep);
    EXPECT_EQ(c->sleepWakeTimes[0].find("wakeDate")->asDate(), wake);
}

// Needs no launch: the constructor alone is enough to call the tag setters.
TEST(ConnectionStatusTables, TagTablesIgnoreUnknownTags)
{
    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    test::RecordingMainInterface view;
    connectionStatus c(platform, settings, view, {});

    struct Case {
        std::int64_t tag;
        double interval, discovery;
    } cases[] = {{1, 0.5, 30},  {3, 1.5, 120}, {4, 2.0, 180}, {7, 5.0, 600},
                 {8, 10.0, 10}, {0, 10.0, 10}, {9, 10.0, 10}, {-1, 10.0, 10}};
    for (const Case& test : cases) {
        c.setSampleIntervalFromTag(test.tag);
        c.setRouterDiscoveryIntervalFromTag(test.tag);
        EXPECT_DOUBLE_EQ(c.testInterval(), test.interval) << "tag " << test.tag;
        EXPECT_DOUBLE_EQ(c.routerDiscoveryInterval, test.discovery) << "tag " << test.tag;
    }
}

// Each expected count is a time span divided by the interval: 1,296,000 × 2 s = 2,592,000 s (30
// days), 8,640 × 10 s = one day, 23,328,000 × 2 s = 540 days, 124,416,000 × 0.5 s = 720 days.
TEST(ConnectionStatusTables, HistoryCapacityFollowsTagAndInterval)
{
    test::TestPlatform env;
    Platform platform = env.platform();
    Settings settings{env.preferences};
    test::RecordingMainInterface view;
    connectionStatus c(platform, settings, view, {});
    struct Case {
        double interval;
        std::int64_t tag, samples;
    } cases[] = {
        {2.0, 2, 1'296'000}, {10.0, 0, 8'640}, {2.0, 6, 23'328'000}, {2.0, 99, 23'328'000}, {0.5, 7, 124'416'000}};
    for (const Case& test : cases) {
        // The capacity depends on the interval, so the interval is set directly before each tag is
        // applied.
        c.traffic().parameters.testInterval = test.interval;
        c.set_maxHistoryGraphSamplesFromMenuTag(test.tag);
        EXPECT_EQ(c.maxHistoryGraphSamples(), test.samples) << "tag " << test.tag << " at " << test.interval;
    }
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// Five 2 s rounds, each with fresh counter growth, must create the eth0 entry, read the counters
// at least five times and leave the one-shot timer armed.
TEST(ConnectionStatusSampling, EachRoundFeedsTheInterfaceEntriesAndArmsTheNext)
{
    test::TestPlatform env;
    env.interfaceCounters.set("eth0", 1000, 500);
    Platform platform = env.platform();
    Settings settings{env.preferences};
    test::RecordingMainInterface view;
    connectionStatus controller(platform, settings, view, {});
    controller.applicationDidFinishLaunching();
    env.runLoop.advance(0.2);
    for (int round = 0; round < 5; ++round) {
        env.interfaceCounters.add("eth0", 20'000, 2'000);
        env.runLoop.advance(2.0);
    }
    ASSERT_TRUE(controller.traffic().masterNIClookup.contains("eth0"));
    EXPECT_GE(env.interfaceCounters.reads, 5);
    EXPECT_TRUE(controller.hasStatTimer());
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

TEST(ConnectionStatusExport, OutageLogIsWrittenAsUtf16WithAByteOrderMarkNewestFirst)
{
    test::TestPlatform env;
    env.preferences.set("ACT_state", false);
    Platform platform = env.platform();
    Settings settings{env.preferences};
    test::RecordingMainInterface view;
    connectionStatus controller(platform, settings, view, {});
    // The controller is never launched here. The state calls alone produce the three log entries.
    controller.reportGoodURLResponse();  // testing started, connection online
    env.runLoop.advance(5.0);
    controller.setCompletePrompt();  // testing stopped

    const auto target = env.folder.path() / "Connection Outage.log";
    // The export panel will return this path.
    env.dialogs.pathAnswers.push_back(target);
    controller.exportNetworkOutageLog();
    ASSERT_EQ(env.dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(env.dialogs.fileRequests[0].title, "Export Connection Outage Log");
    EXPECT_EQ(env.dialogs.fileRequests[0].proposedPath.filename(), "Connection Outage.log");

    const auto bytes = Files::readAll(target);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_GE(bytes->size(), 2u);
    // FF FE is the UTF-16 little-endian byte order mark.
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[1]), 0xFE);
    // Back to UTF-8 (the texts are ASCII): every other byte, after the mark.
    std::string text;
    // Keeps the low byte of each two-byte unit after the mark. This only recovers text that is
    // ASCII, and i + 1 stops at the last full pair.
    for (std::size_t i = 2; i + 1 < bytes->size(); i += 2) text.push_back((*bytes)[i]);
    EXPECT_EQ(text, controller.outageLog().plainText());
    const auto stopped = text.find("Internet Connection Testing Stopped");
    const auto online = text.find("Connection Online");
    const auto started = text.find("Internet Connection Testing Started");
    ASSERT_NE(stopped, std::string::npos);
    // Newest first: the stop entry comes before the online entry, which comes before the start
    // entry.
    EXPECT_LT(stopped, online);
    EXPECT_LT(online, started);

    // Cancelling the panel writes nothing.
    std::filesystem::remove(target);
    // A second export with no new path queued is treated as cancelled: the removed file must not
    // reappear.
    controller.exportNetworkOutageLog();
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

using test::RecordingAlertSender;

// The restore e-mail goes out only while the e-mail switch is on: a user who switched e-mail alerts
// off expects none.
TEST(ConnectionStatusCollaborators, RestoreEmailsGoThroughTheAlertSenderWhileTheSwitchIsOn)
{
    // Each pass builds a fresh environment, so the on and off cases share no state.
    for (const bool switchOn : {true, false}) {
        test::TestPlatform env;
        env.preferences.set("ACT_state", false);
        env.preferences.set("internetOutageEmailAlertTargets", pl::Array{pl::Value("ops@example.test")});
        env.preferences.set("internetOutageEmailAlertSwitchState", switchOn);
        Platform platform = env.platform();
        Settings settings{env.preferences};
        test::RecordingMainInterface view;
        RecordingAlertSender sender;
        connectionStatus::Options options;
        options.alertSender = &sender;
        connectionStatus controller(platform, settings, view, options);
        controller.applicationDidFinishLaunching();
        env.runLoop.advance(0.2);

        controller.reportGoodURLResponse();
        for (int i = 0; i < 7; ++i) controller.reportURLRequestFailure();  // testing off: 1, then 4
        ASSERT_EQ(controller.networkState(), ConnectionState::ConnectionOutage);
        // 90 simulated seconds pass before the restore, which gives the "90 seconds." duration
        // text.
        env.runLoop.advance(90.0);
        // The restore after the outage is what triggers the e-mail.
        controller.reportGoodURLResponse();

        if (!switchOn) {
            EXPECT_TRUE(sender.calls.empty());
            continue;
        }
        ASSERT_EQ(sender.calls.size(), 1u);
        EXPECT_EQ(sender.calls[0].first, (pl::Array{pl::Value("ops@example.test")}));
        EXPECT_EQ(sender.calls[0].second.computerName, "testhost");
        // The failure count covers all seven failures reported in the outage.
        EXPECT_EQ(sender.calls[0].second.failures, 7);
        EXPECT_EQ(sender.calls[0].second.outageDuration, "90 seconds.");
    }
}

// Without a recorder the controller's own alert controller sends: to the configured alert server,
// or, with none configured, nowhere, with a line that says so.
TEST(ConnectionStatusCollaborators, OwnAlertControllerSendsRestoreEmailsOnlyWhenConfigured)
{
    // The unconfigured case runs first. Each pass again starts from a fresh environment.
    for (const bool configured : {false, true}) {
        test::TestPlatform env;
        env.preferences.set("ACT_state", false);
        env.preferences.set("internetOutageEmailAlertTargets", pl::Array{pl::Value("ops@example.test")});
        env.preferences.set("internetOutageEmailAlertSwitchState", true);
        if (configured) env.preferences.set("alertServerURL", "http://127.0.0.1:9");
        Platform platform = env.platform();
        Settings settings{env.preferences};
        test::RecordingMainInterface view;
        connectionStatus controller(platform, settings, view, {});
        controller.applicationDidFinishLaunching();
        env.runLoop.advance(0.2);
        // Seven failures with no earlier good response are enough to reach the outage state here.
        for (int i = 0; i < 7; ++i) controller.reportURLRequestFailure();
        ASSERT_EQ(controller.networkState(), ConnectionState::ConnectionOutage);
        controller.reportGoodURLResponse();
        if (!configured) {
            // With no alert server URL, nothing goes over HTTP; the log line names the recipient
            // instead.
            EXPECT_TRUE(env.log.contains("alerts are not configured: connection restore e-mail to ops@example.test"));
            EXPECT_EQ(env.http.count(), 0u);
            continue;
        }
        ASSERT_EQ(env.http.count(), 1u);
        // The @ in the address is encoded as %40. n carries the host name and c matches the seven
        // failures.
        EXPECT_TRUE(env.http.last().url.starts_with("http://127.0.0.1:9/nrsm.php?r=ops%40example.test&n=testhost&c=7"))
            << env.http.last().url;
        // The HTTP request is left uncompleted, and the send queue stored in preferences holds one
        // entry.
        EXPECT_EQ(env.preferences.values["emailAlertsSendQueue"].asArray()->size(), 1u);
    }
}

// The pop-over's edits reach the controller's settings; the history autosaves after them.
TEST(ConnectionStatusCollaborators, TheControllerKeepsItsAlertRecipients)
{
    test::TestPlatform env;
    env.preferences.set("ACT_state", false);
    Platform platform = env.platform();
    Settings settings{env.preferences};
    test::RecordingMainInterface view;
    connectionStatus controller(platform, settings, view, {});
    controller.applicationDidFinishLaunching();
    env.runLoop.advance(0.2);
    MobileNotificationsViewController& alerts = controller.mobileNotificationsVC();
    // Opens the pop-over with the controller as its delegate, so edits flow back to it.
    alerts.showAlertsPopupForDelegate(controller, 1);
    alerts.addEmailAddress("ops@example.test");
    // The switch state is written to preferences immediately, before the pop-over closes.
    alerts.handleEmailStateSlideSwitch(true);
    EXPECT_EQ(env.preferences.values["internetOutageEmailAlertSwitchState"], pl::Value(true));
    // The recipient list is only checked after popoverWillClose, both on the controller and in the
    // stored preference.
    alerts.popoverWillClose();
    EXPECT_EQ(controller.emailAlertTargets(), (std::vector<std::string>{"ops@example.test"}));
    EXPECT_TRUE(controller.emailAlertSendState());
    EXPECT_EQ(env.preferences.values["internetOutageEmailAlertTargets"], pl::Array{pl::Value("ops@example.test")});
    EXPECT_TRUE(controller.hasEmailAlertTargets());
    // Turning the switch off makes hasEmailAlertTargets false even though the address list is
    // unchanged.
    controller.setEmailAlertSwitchState(false);
    EXPECT_FALSE(controller.hasEmailAlertTargets());
}

TEST_F(ConnectionStatusTest, AutoScrollChainScrollsFourStripsInStagesAndTheMenuStopsAndRestartsIt)
{
    auto c = launch();
    // Default-inserts four empty sample entries so the graph has four strips to scroll through.
    for (const char* key : {"en0", "en1", "en2", "en3"}) c->traffic().realtimeDisplaySamplesDict[key];
    // The chain starts 10 s after launch; it pauses 5 s at the top, then goes down to a half.
    env.runLoop.advance(14.5);
    // At 14.5 s the chain is still paused at the top, so nothing has moved yet.
    EXPECT_DOUBLE_EQ(c->realtimeGraph.realtimeGraphScrollPercentage, 0);
    env.runLoop.advance(1.5);  // 17 steps of 0.03 s pass the half
    // 17 × 0.03 gives 0.51, just past the half.
    EXPECT_NEAR(c->realtimeGraph.realtimeGraphScrollPercentage, 0.51, 1e-9);
    env.runLoop.advance(3.5);  // paused there for 5 s
    EXPECT_NEAR(c->realtimeGraph.realtimeGraphScrollPercentage, 0.51, 1e-9);
    // Once the pause ends, scrolling resumes and triggers graph refreshes.
    const int refreshes = view.graphRefreshes;
    env.runLoop.advance(1.0);
    EXPECT_GT(c->realtimeGraph.realtimeGraphScrollPercentage, 0.51);
    EXPECT_GT(view.graphRefreshes, refreshes);

    // The menu toggle stops the timer, stores "0" and updates the view. The position then stays
    // frozen for 30 s.
    c->toggleAutoScrollRealtimeGraphs();
    EXPECT_FALSE(c->hasRealtimeScrollTimer());
    EXPECT_EQ(env.preferences.values["autoScrollRealtimeGraphs"], pl::Value("0"));
    EXPECT_EQ(view.autoScrollShown, false);
    const double stopped = c->realtimeGraph.realtimeGraphScrollPercentage;
    env.runLoop.advance(30);
    EXPECT_DOUBLE_EQ(c->realtimeGraph.realtimeGraphScrollPercentage, stopped);

    // Toggling again restarts the chain in mode 2, stores "1", and runs the first step
    // immediately.
    c->toggleAutoScrollRealtimeGraphs();
    EXPECT_TRUE(c->hasRealtimeScrollTimer());
    EXPECT_EQ(env.preferences.values["autoScrollRealtimeGraphs"], pl::Value("1"));
    EXPECT_EQ(view.autoScrollShown, true);
    EXPECT_EQ(c->realtimeGraph.realTimeScrollMode, 2);
    EXPECT_GT(c->realtimeGraph.realtimeGraphScrollPercentage, stopped);  // the first step ran at once
}

}  // namespace
}  // namespace vantorel
