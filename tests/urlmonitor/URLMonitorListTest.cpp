/*
 * Tests URLMonitorList, which creates, numbers, closes and loads urlTester monitors and passes
 * list-wide commands to them. The fixture wires every service to a fake and gives the list a probe
 * factory that records one Shared state per probe, so the test can answer the monitors' requests.
 * The run loop is virtual: delayed steps happen only when the test advances it.
 */
#include "urlmonitor/URLMonitorList.h"

#include <gtest/gtest.h>

#include "support/Fakes.h"
#include "support/RecordingAlertSender.h"
#include "traffic/NetworkHistoryFile.h"
#include "urlmonitor/MemoryURLMonitorSettings.h"
#include "urlmonitor/URLMonitorFakes.h"

namespace vantorel {
namespace {

class URLMonitorListTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the fakes exist before the announcer and the list
    // that refer to them, and probes exists before the list can call the factory.
    URLMonitorListTest()
        : announcer(runLoop, speech, notifier, announcementSettings),
          list(URLMonitorServices{runLoop, dialogs, log, host, settings, announcer, alerts}, [this] {
              // Each probe made gets its own state at the end of probes, in creation order.
              probes.push_back(std::make_shared<test::FakeURLProbe::Shared>());
              return std::make_unique<test::FakeURLProbe>(probes.back());
          })
    {
    }

    // Gives a new monitor both URLs and presses start.
    urlTester& startedMonitor(const std::string& primary)
    {
        urlTester& monitor = list.newMonitor();
        monitor.setURLFieldText(URLField::Primary, primary);
        monitor.setURLFieldText(URLField::Secondary, "http://isp.test/");
        monitor.startButtonPressed(true);
        return monitor;
    }

    test::VirtualRunLoop runLoop;
    test::ScriptedDialogs dialogs;
    test::RecordingLogger log;
    test::RecordingURLMonitorHost host;
    test::MemoryURLMonitorSettings settings;
    test::RecordingSpeech speech{runLoop};
    test::RecordingNotifier notifier;
    test::FixedAnnouncementSettings announcementSettings;
    Announcer announcer;
    test::RecordingAlertSender alerts;
    std::vector<std::shared_ptr<test::FakeURLProbe::Shared>> probes;
    URLMonitorList list;
};

TEST_F(URLMonitorListTest, NumbersAreNeverReused)
{
    urlTester& first = list.newMonitor();
    list.newMonitor();
    list.closeMonitor(first);
    // Monitors 1 and 2 were made and 1 was closed, yet the next title still uses 3, and the count
    // of allocated monitors is 3 while two remain.
    EXPECT_EQ(list.newMonitor().controls().windowTitle, "URL Monitor 3");
    EXPECT_EQ(list.numberOfAllocedURLMonitors(), 3);
    EXPECT_EQ(list.monitors().size(), 2u);
}

TEST_F(URLMonitorListTest, ClosingTheLastMonitorAfterQuitEndsTheApplication)
{
    urlTester& a = startedMonitor("http://a.test/");
    urlTester& b = list.newMonitor();
    host.quitChosen = true;
    // Closing a while b remains reports the stop but neither terminates nor touches the file menu.
    list.closeMonitor(a);
    EXPECT_EQ(host.stoppingReports, 1);
    EXPECT_EQ(host.terminations, 0);
    EXPECT_FALSE(host.fileMenuItemsEnabled.has_value());
    // The closed monitor's test under way was dropped with it.
    EXPECT_FALSE(probes[0]->pending.finished);
    // Closing the last monitor after quit disables the file menu items and terminates.
    list.closeMonitor(b);
    EXPECT_EQ(host.fileMenuItemsEnabled, false);
    EXPECT_EQ(host.terminations, 1);
}

TEST_F(URLMonitorListTest, ClosingEmptyMonitorsKeepsThoseThatEverStarted)
{
    urlTester& started = startedMonitor("http://a.test/");
    // Stopped again, but it has been started, so it is kept.
    started.startButtonPressed(false);
    list.newMonitor();
    list.newMonitor();
    // The two monitors that were never started are closed.
    list.closeEmptyMonitors();
    ASSERT_EQ(list.monitors().size(), 1u);
    EXPECT_EQ(list.monitors()[0].get(), &started);
}

TEST_F(URLMonitorListTest, BroadcastsReachTheMonitorsThatAreOn)
{
    list.newMonitor();
    urlTester& a = startedMonitor("http://a.test/");
    urlTester& b = startedMonitor("http://b.test/");
    b.toggleAutosave(false);
    a.setSaveFileName("a.vrms");
    b.setSaveFileName("b.vrms");
    // a is the earliest monitor that is on; the unstarted first monitor is passed over.
    EXPECT_EQ(list.activeMonitor(), &a);
    EXPECT_TRUE(list.anyMonitorIsConnectionTesting());
    // b has autosave off and the first monitor never started, so only a's name is listed, joined
    // to the host's folder URL.
    EXPECT_EQ(list.URLMonitorSessionFilenames(), std::vector<std::string>{"file:///home/u/Vantorel%20Sessions/a.vrms"});
    // A monitor that never autosaved is named when it is listed, and keeps the name.
    urlTester& c = startedMonitor("http://c.test/");
    // c had no name, so listing took the host's first autosave name; its blank is not escaped when
    // joined.
    const std::string named = "file:///home/u/Vantorel%20Sessions/URL Monitor Session 1.vrms";
    EXPECT_EQ(list.URLMonitorSessionFilenames().back(), named);
    EXPECT_EQ(c.currentSaveFileName(), "URL Monitor Session 1.vrms");
    // Listing again reuses the name instead of asking the host for a new one.
    EXPECT_EQ(list.URLMonitorSessionFilenames().back(), named);

    test::answer(*probes[1], true);
    list.tellAllURLMonitorsToTest();
    // Telling all monitors to test sets a's retest date 3.5 seconds after the run loop's current
    // time.
    EXPECT_EQ(a.retestDate(), runLoop.now().addingTimeInterval(3.5));

    list.setURLfailureOutageThreshhold(3);
    // The threshold reaches every monitor, including the one never started.
    for (const auto& monitor : list.monitors()) EXPECT_EQ(monitor->URLfailureOutageThreshhold, 3);

    // Quit stops and saves only the monitors that autosave.
    list.tellMonitorSessionsToStopAndAutosave();
    EXPECT_FALSE(a.on);
    EXPECT_TRUE(b.on);
    EXPECT_EQ(list.activeMonitor(), &b);
}

TEST_F(URLMonitorListTest, NewMonitorTakesTheLastUsedSettingsOnceItsWindowIsSetUp)
{
    // Protocol type 1 means ping, and testInterval is a tag, not seconds.
    settings.lastUsed.primaryURL = "10.0.0.7";
    settings.lastUsed.protocolType = 1;
    settings.lastUsed.testInterval = 102;
    urlTester& fresh = list.newMonitor();
    urlTester& configured = list.newMonitor();
    configured.setConfigWithDict(pl::Dict{{"primaryURL", pl::Value("http://kept.test/")}}, true, false);
    EXPECT_EQ(fresh.config().primaryURL, "");
    // The last-used settings are applied only after this delay, and only to monitors not
    // configured in the meantime.
    runLoop.advance(URLMonitorList::kWindowSetUpDelay);
    EXPECT_EQ(fresh.config().primaryURL, "10.0.0.7");
    EXPECT_TRUE(fresh.config().testProtocolIsPingNotHTTP);
    // Tag 102 becomes an interval of 30 seconds.
    EXPECT_EQ(fresh.testInterval, 30.0);
    EXPECT_EQ(configured.config().primaryURL, "http://kept.test/");
    EXPECT_FALSE(configured.config().testProtocolIsPingNotHTTP);
}

TEST_F(URLMonitorListTest, SessionsOpenIntoUnnumberedMonitors)
{
    // With no opener set the monitor reads the file itself; the file does not exist, so the URL is
    // logged and no monitor stays.
    list.loadMonitorFromSavedSessionURL("file:///s/a.vrms", true, true);
    EXPECT_TRUE(list.monitors().empty());
    EXPECT_TRUE(log.contains("file:///s/a.vrms"));

    std::string opened;
    list.setSessionOpener([&](urlTester&, const std::string& url, bool, bool) {
        opened = url;
        return true;
    });
    list.loadMonitorFromSavedSessionURL("file:///s/b.vrms", false, false);
    EXPECT_EQ(opened, "file:///s/b.vrms");
    EXPECT_EQ(list.monitors().size(), 1u);
    // A monitor opened from a session takes no number.
    EXPECT_EQ(list.numberOfAllocedURLMonitors(), 0);
    EXPECT_EQ(host.fileMenuItemsEnabled, true);
}

TEST_F(URLMonitorListTest, WithoutAnOpenerTheMonitorReadsTheFileItself)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "saved.vrms";
    // The saved file belongs to the first monitor, so the loaded one is second.
    ASSERT_TRUE(startedMonitor("http://a.test/").saveSessionWithFileURL(path));
    list.loadMonitorFromSavedSessionURL(fileURLStringForPath(path), true, true);
    ASSERT_EQ(list.monitors().size(), 2u);
    EXPECT_EQ(list.monitors()[1]->config().primaryURL, "http://a.test/");
    // Loading with true, true leaves the session locked and the monitor off.
    EXPECT_TRUE(list.monitors()[1]->sessionLocked);
    EXPECT_FALSE(list.monitors()[1]->on);

    // A file that is no session is said once, with its reason, and its monitor goes.
    list.loadMonitorFromSavedSessionURL(fileURLStringForPath(folder.path() / "none.vrms"), true, true);
    EXPECT_EQ(list.monitors().size(), 2u);
    // The failure is logged once, with its reason.
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.contains("none.vrms: not a property list"));
}

}  // namespace
}  // namespace vantorel
