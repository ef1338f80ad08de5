/*
 * Moves a monitor's start-up settings between its configuration and the stored last-used record.
 * Booleans for protocol and location travel as tags, converted with protocolTag/locationTag on the
 * way out and protocolTagIsPing/locationTagIsInternet on the way in; the other tags are copied
 * unchanged.
 */
#include "urlmonitor/LastUsedSettings.h"

namespace vantorel {

LastUsedURLMonitorSettings lastUsedSettingsOf(const URLMonitorConfig& config)
{
    // Every field is set, so a record written here has nothing absent.
    LastUsedURLMonitorSettings s;
    s.primaryURL = config.primaryURL;
    s.secondaryURL = config.secondaryURL;
    s.primaryURLisOnTheOpenInternet = locationTag(config.primaryURLisOnTheOpenInternet);
    s.secondaryURLisOnTheOpenInternet = locationTag(config.secondaryURLisOnTheOpenInternet);
    s.testInterval = config.testIntervalTag;
    s.retryInterval = config.retryIntervalTag;
    s.protocolType = protocolTag(config.testProtocolIsPingNotHTTP);
    s.testDuration = config.testDurationTag;
    s.primaryTimeOut = config.primaryTimeOutTag;
    s.secondaryTimeOut = config.secondaryTimeOutTag;
    return s;
}

// Each field is optional and handled on its own. A record holding only a test interval changes
// just testIntervalTag, and settings outside this record, such as the graph type or autosave, are
// never touched.
void applyLastUsedSettings(const LastUsedURLMonitorSettings& s, URLMonitorConfig& config)
{
    if (s.primaryURL) config.primaryURL = *s.primaryURL;
    if (s.secondaryURL) config.secondaryURL = *s.secondaryURL;
    if (s.protocolType) config.testProtocolIsPingNotHTTP = protocolTagIsPing(*s.protocolType);
    if (s.primaryURLisOnTheOpenInternet)
        config.primaryURLisOnTheOpenInternet = locationTagIsInternet(*s.primaryURLisOnTheOpenInternet);
    if (s.secondaryURLisOnTheOpenInternet)
        config.secondaryURLisOnTheOpenInternet = locationTagIsInternet(*s.secondaryURLisOnTheOpenInternet);
    if (s.testInterval) config.testIntervalTag = *s.testInterval;
    if (s.retryInterval) config.retryIntervalTag = *s.retryInterval;
    if (s.testDuration) config.testDurationTag = *s.testDuration;
    if (s.primaryTimeOut) config.primaryTimeOutTag = *s.primaryTimeOut;
    if (s.secondaryTimeOut) config.secondaryTimeOutTag = *s.secondaryTimeOut;
}

}  // namespace vantorel
