/*
 * Tests the conversion of a monitor configuration to and from its property-list dictionary.
 * Writing turns tags into decimal strings and most flags into "0" or "1"; applying reads the keys
 * back, leaves a key that is missing or unreadable as it was, and skips the email recipients and
 * the window frame. The last test round-trips the window frame text.
 */
#include "urlmonitor/URLMonitorConfig.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// The protocol, the open-internet flags and the alert lists here differ from what a fresh
// configuration writes, so a field lost on the way shows up as a difference between dictionaries.
URLMonitorConfig sampleConfig()
{
    URLMonitorConfig c;
    c.primaryURL = "http://example.test/page";
    c.secondaryURL = "http://isp.test/";
    c.testProtocolIsPingNotHTTP = true;
    c.primaryURLisOnTheOpenInternet = false;
    c.secondaryURLisOnTheOpenInternet = false;
    c.testIntervalTag = 101;
    c.retryIntervalTag = 0;
    c.testDurationTag = 13;
    c.primaryTimeOutTag = 8;
    c.secondaryTimeOutTag = 1;
    c.graphTypeTag = 3;
    c.autosaveOn = false;
    c.displayHeaderInfo = true;
    c.uniqueURLs = false;
    c.serverOutageAnnouncement = "Shop down";
    c.serverRestoreAnnouncement = "Shop back";
    c.emailAlertTargets = {"a@example.test", "b@example.test"};
    c.mobileAlertTargetsWithSelections = {
        pl::Value(pl::Dict{{"name", pl::Value("Phone")}, {"sendState", pl::Value(true)}})};
    c.emailAlertSendState = true;
    c.windowFrame = {100, 200.5, 640, 480};
    return c;
}

TEST(URLMonitorConfigTest, DictionaryHoldsTagsAsDecimalStringsAndFlagsAsZeroOrOne)
{
    const pl::Dict d = monitorConfigToDict(sampleConfig());
    EXPECT_EQ(d.at("vantorelVersion"), pl::Value("1"));
    EXPECT_EQ(d.at("protocolType"), pl::Value("1"));
    // The open-internet flag uses "1" and "2" rather than "0" and "1": false writes "2", and a
    // fresh configuration writes "1".
    EXPECT_EQ(d.at("primaryURLisOnTheOpenInternet"), pl::Value("2"));
    EXPECT_EQ(d.at("testInterval"), pl::Value("101"));
    EXPECT_EQ(d.at("retryInterval"), pl::Value("0"));
    EXPECT_EQ(d.at("testDuration"), pl::Value("13"));
    EXPECT_EQ(d.at("graphType"), pl::Value("3"));
    EXPECT_EQ(d.at("autosave"), pl::Value("0"));
    EXPECT_EQ(d.at("showHeader"), pl::Value("1"));
    EXPECT_EQ(d.at("uniqueURLs"), pl::Value("0"));
    // The two send states are written as booleans, unlike the other flags.
    EXPECT_EQ(d.at("emailAlertSendState"), pl::Value(true));
    EXPECT_EQ(d.at("mobileNotificationSendState"), pl::Value(false));
    // The frame is written as "{{x, y}, {w, h}}"; 200.5 keeps its fraction, and whole numbers have
    // no decimals.
    EXPECT_EQ(d.at("windowState"), pl::Value("{{100, 200.5}, {640, 480}}"));
    EXPECT_EQ(d.at("emailAlertTargets"),
              pl::Value(pl::Array{pl::Value("a@example.test"), pl::Value("b@example.test")}));
    EXPECT_TRUE(isMonitorConfigDict(d));

    // A fresh monitor: no alert lists, and a zero frame without a window.
    const pl::Dict fresh = monitorConfigToDict(URLMonitorConfig{});
    // Empty alert lists are left out instead of being written empty.
    EXPECT_FALSE(fresh.contains("emailAlertTargets"));
    EXPECT_FALSE(fresh.contains("mobileAlertTargets"));
    EXPECT_EQ(fresh.at("windowState"), pl::Value("{{0, 0}, {0, 0}}"));
    EXPECT_EQ(fresh.at("protocolType"), pl::Value("0"));
    EXPECT_EQ(fresh.at("primaryURLisOnTheOpenInternet"), pl::Value("1"));
    // A dictionary with only a primary URL is not taken as a monitor configuration.
    EXPECT_FALSE(isMonitorConfigDict(pl::Dict{{"primaryURL", pl::Value("x")}}));
}

TEST(URLMonitorConfigTest, ApplyingTakesEveryWrittenSettingButEmailRecipientsAndFrame)
{
    const URLMonitorConfig original = sampleConfig();
    URLMonitorConfig applied;
    // The dictionary is applied onto a default configuration, so anything not read stays at its
    // default.
    applyConfigDict(monitorConfigToDict(original), applied);
    URLMonitorConfig expected = original;
    // Recipients wait for the monitor's question; the mobile selection comes back as it was.
    expected.emailAlertTargets.clear();
    expected.emailAlertSendState = false;
    expected.windowFrame = {};
    // Comparing the written dictionaries checks every written key at once.
    EXPECT_EQ(monitorConfigToDict(applied), monitorConfigToDict(expected));
    // The recipients stay readable from the dictionary through their own helper, even though
    // applying skips them.
    EXPECT_EQ(emailAlertTargetsInDict(monitorConfigToDict(original)), original.emailAlertTargets);
    EXPECT_TRUE(emailAlertSendStateInDict(monitorConfigToDict(original)));
}

TEST(URLMonitorConfigTest, MissingOrUnreadableKeysLeaveSettingsAsTheyWere)
{
    URLMonitorConfig config = sampleConfig();
    const pl::Dict before = monitorConfigToDict(config);
    // "often" cannot be read as a number, and the version key sets nothing, so the configuration
    // is unchanged.
    applyConfigDict(pl::Dict{{"vantorelVersion", pl::Value("1")}, {"testInterval", pl::Value("often")}}, config);
    EXPECT_EQ(monitorConfigToDict(config), before);

    // Numbers written as numbers by other writers still read; any protocol tag but 1 is HTTP.
    applyConfigDict(
        pl::Dict{{"testInterval", pl::Value(2)}, {"protocolType", pl::Value("3")}, {"autosave", pl::Value(true)}},
        config);
    // An integer value is read as well as a decimal string.
    EXPECT_EQ(config.testIntervalTag, 2);
    // A protocol tag of "3" is not 1, so the test protocol is HTTP.
    EXPECT_FALSE(config.testProtocolIsPingNotHTTP);
    EXPECT_TRUE(config.autosaveOn);
}

TEST(URLMonitorConfigTest, WindowFrameText)
{
    const WindowFrame frame{-12.25, 0, 800, 600};
    EXPECT_EQ(windowFrameString(frame), "{{-12.25, 0}, {800, 600}}");
    EXPECT_EQ(windowFrameFromString(windowFrameString(frame)), frame);
    // Text without blanks also parses.
    EXPECT_EQ(windowFrameFromString("{{1,2},{3,4}}"), (WindowFrame{1, 2, 3, 4}));
    // When the size part is missing, width and height are zero.
    EXPECT_EQ(windowFrameFromString("{{5, 6}"), (WindowFrame{5, 6, 0, 0}));
    // Unreadable text gives an all-zero frame.
    EXPECT_EQ(windowFrameFromString("nonsense"), WindowFrame{});
}

}  // namespace
}  // namespace vantorel
