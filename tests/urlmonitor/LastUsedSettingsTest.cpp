/*
 * Checks the round trip between a monitor's URLMonitorConfig and LastUsedURLMonitorSettings,
 * comparing configurations through monitorConfigToDict so every field is compared at once.
 */
#include "urlmonitor/LastUsedSettings.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(LastUsedSettingsTest, WrittenSettingsRecreateTheMonitorsChoices)
{
    URLMonitorConfig used;
    used.primaryURL = "10.0.0.7";
    used.secondaryURL = "10.0.0.1";
    used.testProtocolIsPingNotHTTP = true;
    used.primaryURLisOnTheOpenInternet = false;
    used.secondaryURLisOnTheOpenInternet = false;
    used.testIntervalTag = 102;
    used.retryIntervalTag = 2;
    used.testDurationTag = 9;
    used.primaryTimeOutTag = 5;
    used.secondaryTimeOutTag = 6;
    // Not part of the last-used settings.
    used.graphTypeTag = 3;
    used.autosaveOn = false;

    URLMonitorConfig fresh;
    // Settings taken from one config and applied to a fresh one should reproduce it. The
    // exceptions are the graph type, which keeps the fresh default, and autosave, which comes out
    // on.
    applyLastUsedSettings(lastUsedSettingsOf(used), fresh);
    URLMonitorConfig expected = used;
    expected.graphTypeTag = fresh.graphTypeTag;
    expected.autosaveOn = true;
    EXPECT_EQ(monitorConfigToDict(fresh), monitorConfigToDict(expected));
}

TEST(LastUsedSettingsTest, AbsentSettingsLeaveTheNewMonitorsDefaults)
{
    LastUsedURLMonitorSettings partial;
    partial.secondaryURL = "http://isp.test";
    // A stored value of 2 for this flag yields false. Fields left unset keep the new config's
    // defaults.
    partial.primaryURLisOnTheOpenInternet = 2;
    URLMonitorConfig config;
    applyLastUsedSettings(partial, config);
    URLMonitorConfig expected;
    expected.secondaryURL = "http://isp.test";
    expected.primaryURLisOnTheOpenInternet = false;
    EXPECT_EQ(monitorConfigToDict(config), monitorConfigToDict(expected));
}

}  // namespace
}  // namespace vantorel
