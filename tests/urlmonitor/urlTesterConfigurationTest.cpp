/*
 * Drives the monitor's configuration handling through MonitorFixture. The fixture's dialogs return
 * scripted alert answers and record each alert, its settings object records recent and last-used
 * configurations, and its probe records requests. The tests cover URL location prompts, protocol
 * switching, locking on the first start, rejecting invalid URLs, saved email recipients and
 * applying a stored configuration dictionary.
 */
#include "urlmonitor/MonitorFixture.h"

namespace vantorel {
namespace {

using Fixture = test::MonitorFixture;

TEST_F(Fixture, PrimaryOnTheInternetKeepsTheSecondaryThere)
{
    // Primary answered private: the secondary may be private too.
    dialogs.alertAnswers = {kAlertFirstButtonReturn + 1, kAlertFirstButtonReturn + 1};
    monitor.controlTextDidEndEditing(URLField::Primary);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "Specify Primary URL Location");
    EXPECT_EQ(dialogs.alerts[0].informativeText,
              "Is the Primary URL/Address on the Internet or part of a private network?");
    // With the primary private, the secondary's private choice is offered.
    EXPECT_TRUE(monitor.controls().secondaryPrivateItemVisible);
    monitor.controlTextDidEndEditing(URLField::Secondary);
    EXPECT_EQ(dialogs.alerts[1].messageText, "Specify Secondary URL Location");
    EXPECT_FALSE(monitor.config().primaryURLisOnTheOpenInternet);
    EXPECT_FALSE(monitor.config().secondaryURLisOnTheOpenInternet);

    // Primary moved to the Internet: the secondary follows and its private choice goes.
    monitor.setPrimaryURLLocation(1);
    EXPECT_TRUE(monitor.config().secondaryURLisOnTheOpenInternet);
    EXPECT_FALSE(monitor.controls().secondaryPrivateItemVisible);
    monitor.setSecondaryURLLocation(2);
    EXPECT_TRUE(monitor.config().secondaryURLisOnTheOpenInternet);

    // Editing the secondary now only asks for a check.
    monitor.controlTextDidEndEditing(URLField::Secondary);
    EXPECT_EQ(dialogs.alerts.back().messageText, "Verify URL Location");
    EXPECT_TRUE(monitor.config().secondaryURLisOnTheOpenInternet);

    // A stored configuration that breaks the rule is brought back in line.
    monitor.setConfigWithDict(pl::Dict{{"primaryURLisOnTheOpenInternet", pl::Value("1")},
                                       {"secondaryURLisOnTheOpenInternet", pl::Value("2")}},
                              true, false);
    EXPECT_TRUE(monitor.config().secondaryURLisOnTheOpenInternet);
}

TEST_F(Fixture, ProtocolChangeRecleansFieldsAndPicksItsGraph)
{
    // Switching to ping (1) trims spaces and schemes from both fields, picks graph tag 3 (linear
    // response time), shows the short intervals and hides the HTTP-only boxes.
    enterURLs("  http://10.0.0.7", "https://10.0.0.1 ");
    monitor.setTestProtocolFromPopup(1);
    EXPECT_EQ(monitor.config().primaryURL, "10.0.0.7");
    EXPECT_EQ(monitor.config().secondaryURL, "10.0.0.1");
    EXPECT_EQ(monitor.config().graphTypeTag, 3);
    EXPECT_FALSE(monitor.graphTypeSpeedNotResponseTime);
    EXPECT_TRUE(monitor.controls().shortIntervalItemsVisible);
    EXPECT_FALSE(monitor.controls().headerAndUniqueURLBoxesVisible);

    monitor.setTestProtocolFromPopup(0);
    EXPECT_EQ(monitor.config().primaryURL, "http://10.0.0.7");
    EXPECT_EQ(monitor.config().graphTypeTag, 2);
    EXPECT_TRUE(monitor.graphIsLogType);
    EXPECT_FALSE(monitor.controls().shortIntervalItemsVisible);
    EXPECT_TRUE(monitor.controls().headerAndUniqueURLBoxesVisible);
}

TEST_F(Fixture, FirstUserStartLocksWithOneNoticeAndRecordsTheConfiguration)
{
    // The first start by the user shows one lock notice, locks the fields and location choices,
    // and records one recent configuration.
    startWithURLs();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "URL Fields & Protocol Type Menu Now Locked");
    EXPECT_TRUE(monitor.sessionLocked);
    EXPECT_FALSE(monitor.controls().urlFieldsEditable);
    EXPECT_FALSE(monitor.controls().pingItemVisible);
    EXPECT_FALSE(monitor.controls().primaryPrivateItemVisible);
    ASSERT_EQ(settings.recent.size(), 1u);

    // Locked: the fields and the protocol stay as they are.
    monitor.setURLFieldText(URLField::Primary, "http://other.test/");
    monitor.setProtocolTypeToPing();
    EXPECT_EQ(monitor.config().primaryURL, "http://shop.test/");
    EXPECT_FALSE(monitor.config().testProtocolIsPingNotHTTP);

    // The same configuration again: no notice, no new entry; a moved window is a new entry.
    monitor.startButtonPressed(false);
    monitor.startButtonPressed(true);
    EXPECT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(settings.recent.size(), 1u);
    monitor.startButtonPressed(false);
    monitor.setWindowFrame({40, 40, 700, 500});
    monitor.startButtonPressed(true);
    EXPECT_EQ(settings.recent.size(), 2u);
}

TEST_F(Fixture, InvalidURLsStopTheStartWithTheirMessage)
{
    // Two identical URLs are rejected before anything starts: no probe request, countdown or
    // results, the fields stay editable and no last-used settings are stored.
    startWithURLs("http://shop.test/", "http://shop.test/");
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "Error, matching URLs");
    EXPECT_EQ(dialogs.alerts[0].informativeText,
              "Each URL Tester requres a primary URL to monitor and a secondary URL for network checks, you may wish "
              "to use one from your internet service provider.");
    EXPECT_FALSE(monitor.controls().startButtonOn);
    EXPECT_FALSE(monitor.on);
    EXPECT_TRUE(probe->requests.empty());
    EXPECT_FALSE(monitor.hasCountdownTimer());
    EXPECT_FALSE(monitor.testResults.has_value());
    EXPECT_TRUE(monitor.controls().urlFieldsEditable);
    EXPECT_EQ(settings.lastUsed, LastUsedURLMonitorSettings{});
}

TEST_F(Fixture, SavedEmailRecipientsAreOfferedBeforeTheyReplaceOrClearTheMonitors)
{
    const pl::Dict withTwo{{"emailAlertTargets", pl::Value(pl::Array{pl::Value("a@x.test"), pl::Value("b@x.test")})},
                           {"emailAlertSendState", pl::Value(true)}};
    // Declining with the second button keeps the saved recipients out of the session.
    dialogs.alertAnswers = {kAlertFirstButtonReturn + 1};
    monitor.setConfigWithDict(withTwo, false, false);
    EXPECT_EQ(dialogs.alerts.back().messageText, "Would you like to use these saved email addreses for this session?");
    EXPECT_EQ(dialogs.alerts.back().informativeText, "a@x.test, b@x.test");
    EXPECT_TRUE(monitor.config().emailAlertTargets.empty());

    // Applied with the second argument true, the recipients and send state are taken without
    // prompting.
    monitor.setConfigWithDict(withTwo, true, false);
    EXPECT_EQ(monitor.config().emailAlertTargets, (std::vector<std::string>{"a@x.test", "b@x.test"}));
    EXPECT_TRUE(monitor.config().emailAlertSendState);

    // A configuration without recipients asks before clearing two; the unattended answer keeps them.
    monitor.setConfigWithDict(pl::Dict{}, false, false);
    EXPECT_EQ(dialogs.alerts.back().messageText, "Do you want to clear the entered email addresses?");
    EXPECT_EQ(monitor.config().emailAlertTargets.size(), 2u);
    // Answering with the first button clears both recipients and turns sending off.
    dialogs.alertAnswers = {kAlertFirstButtonReturn};
    monitor.setConfigWithDict(pl::Dict{}, false, false);
    EXPECT_TRUE(monitor.config().emailAlertTargets.empty());
    EXPECT_FALSE(monitor.config().emailAlertSendState);
}

TEST_F(Fixture, AppliedConfigurationSetsValuesInForceAndMarksTheMonitorConfigured)
{
    // A stored ping configuration: interval tag 101 means 10 s, duration tag 13 means run forever,
    // and time-out tag 1 means 10 s.
    URLMonitorConfig stored;
    stored.primaryURL = "10.0.0.7";
    stored.secondaryURL = "10.0.0.1";
    stored.testProtocolIsPingNotHTTP = true;
    stored.graphTypeTag = 4;
    stored.testIntervalTag = 101;
    stored.testDurationTag = 13;
    stored.primaryTimeOutTag = 1;
    stored.windowFrame = {5, 6, 7, 8};
    monitor.setConfigWithDict(monitorConfigToDict(stored), true, true);
    EXPECT_TRUE(monitor.controlValuesSetUp);
    EXPECT_TRUE(monitor.config().testProtocolIsPingNotHTTP);
    EXPECT_EQ(monitor.config().primaryURL, "10.0.0.7");
    EXPECT_EQ(monitor.config().graphTypeTag, 4);
    EXPECT_TRUE(monitor.graphIsLogType);
    EXPECT_EQ(monitor.testInterval, 10.0);
    EXPECT_TRUE(monitor.goForever);
    EXPECT_EQ(monitor.primaryTimeOut, 10.0);
    EXPECT_EQ(monitor.config().windowFrame, (WindowFrame{5, 6, 7, 8}));

    // Without the graph key the protocol picks the graph; without asking, the frame stays.
    pl::Dict noGraph = monitorConfigToDict(stored);
    // With the graph key removed, ping picks graph tag 3, as the protocol switch does; the window
    // state uses the rectangle text form but is not applied.
    noGraph.erase("graphType");
    noGraph["windowState"] = pl::Value("{{1, 1}, {1, 1}}");
    monitor.setConfigWithDict(noGraph, true, false);
    EXPECT_EQ(monitor.config().graphTypeTag, 3);
    EXPECT_EQ(monitor.config().windowFrame, (WindowFrame{5, 6, 7, 8}));
}

}  // namespace
}  // namespace vantorel
