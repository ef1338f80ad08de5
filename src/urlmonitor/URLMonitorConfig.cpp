/*
 * Converts a monitor's configuration to and from a property-list dictionary. Tags are written as
 * decimal strings and flags as "1"/"0". The window frame is written as "{{x, y}, {w, h}}" text.
 * When reading, a key that is absent keeps the field's current value. Email targets and the email
 * send state are read by their own functions instead of `applyConfigDict`.
 */
#include "urlmonitor/URLMonitorConfig.h"

#include <charconv>
#include <string>

namespace vantorel {

namespace {

std::string number(double value)
{
    char buffer[32];
    // Writes the shortest form that reads back to the same double: 100.0 gives "100" and 0.5 gives
    // "0.5". Thirty-two bytes hold any such form.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

pl::Value tagValue(std::int64_t tag) { return pl::Value(std::to_string(tag)); }
pl::Value flagValue(bool on) { return pl::Value(std::string(on ? "1" : "0")); }

// The tag keeps its value when the key is absent or integerValue yields nothing.
void readTag(const pl::Dict& dict, const char* key, std::int64_t& tag)
{
    auto it = dict.find(key);
    if (it == dict.end()) return;
    if (auto read = it->second.integerValue()) tag = *read;
}

void readFlag(const pl::Dict& dict, const char* key, bool& flag)
{
    auto it = dict.find(key);
    if (it == dict.end()) return;
    // Any nonzero integer counts as on.
    if (auto read = it->second.integerValue()) flag = *read != 0;
}

void readString(const pl::Dict& dict, const char* key, std::string& text)
{
    auto it = dict.find(key);
    if (it == dict.end()) return;
    if (const std::string* read = it->second.asString()) text = *read;
}

}  // namespace

// For x 10, y 20, width 300 and height 400 this gives "{{10, 20}, {300, 400}}", which
// windowFrameFromString reads back as the same four numbers.
std::string windowFrameString(const WindowFrame& frame)
{
    return "{{" + number(frame.x) + ", " + number(frame.y) + "}, {" + number(frame.width) + ", " +
           number(frame.height) + "}}";
}

// Picks up the first four numbers found anywhere in the text, so braces, commas and spaces need
// not be exact. Numbers that are missing stay 0.
WindowFrame windowFrameFromString(std::string_view text)
{
    double values[4] = {0, 0, 0, 0};
    std::size_t found = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end && found < 4) {
        if ((*at >= '0' && *at <= '9') || *at == '-' || *at == '+' || *at == '.') {
            double value = 0;
            // A leading '+' is skipped because std::from_chars does not accept it.
            const char* start = *at == '+' ? at + 1 : at;
            const auto result = std::from_chars(start, end, value);
            if (result.ec == std::errc()) {
                values[found++] = value;
                at = result.ptr;
                continue;
            }
        }
        // A character that starts no number, such as a lone '-' or '.', is passed over one at a
        // time.
        ++at;
    }
    return {values[0], values[1], values[2], values[3]};
}

pl::Dict monitorConfigToDict(const URLMonitorConfig& config)
{
    pl::Dict dict;
    // The version key is the one `isMonitorConfigDict` looks for.
    dict[configkey::vantorelVersion] = pl::Value(kConfigVersion);
    dict[configkey::primaryURL] = pl::Value(config.primaryURL);
    dict[configkey::secondaryURL] = pl::Value(config.secondaryURL);
    dict[configkey::protocolType] = tagValue(protocolTag(config.testProtocolIsPingNotHTTP));
    dict[configkey::primaryURLisOnTheOpenInternet] = tagValue(locationTag(config.primaryURLisOnTheOpenInternet));
    dict[configkey::secondaryURLisOnTheOpenInternet] = tagValue(locationTag(config.secondaryURLisOnTheOpenInternet));
    dict[configkey::testInterval] = tagValue(config.testIntervalTag);
    dict[configkey::retryInterval] = tagValue(config.retryIntervalTag);
    dict[configkey::testDuration] = tagValue(config.testDurationTag);
    dict[configkey::primaryTimeOut] = tagValue(config.primaryTimeOutTag);
    dict[configkey::secondaryTimeOut] = tagValue(config.secondaryTimeOutTag);
    dict[configkey::graphType] = tagValue(config.graphTypeTag);
    dict[configkey::autosave] = flagValue(config.autosaveOn);
    dict[configkey::showHeader] = flagValue(config.displayHeaderInfo);
    dict[configkey::uniqueURLs] = flagValue(config.uniqueURLs);
    dict[configkey::serverOutageAnnouncement] = pl::Value(config.serverOutageAnnouncement);
    dict[configkey::serverRestoreAnnouncement] = pl::Value(config.serverRestoreAnnouncement);
    // Both target lists are written only when non-empty, so readers must treat an absent key as an
    // empty list.
    if (!config.emailAlertTargets.empty()) {
        pl::Array targets;
        for (const auto& address : config.emailAlertTargets) targets.emplace_back(address);
        dict[configkey::emailAlertTargets] = pl::Value(std::move(targets));
    }
    if (!config.mobileAlertTargetsWithSelections.empty())
        dict[configkey::mobileAlertTargets] = pl::Value(config.mobileAlertTargetsWithSelections);
    dict[configkey::mobileNotificationSendState] = pl::Value(config.mobileAlertSendState);
    dict[configkey::emailAlertSendState] = pl::Value(config.emailAlertSendState);
    dict[configkey::windowState] = pl::Value(windowFrameString(config.windowFrame));
    return dict;
}

// Only the version key is checked; the other keys may be absent or of any type.
bool isMonitorConfigDict(const pl::Dict& dict) { return dict.contains(configkey::vantorelVersion); }

void applyConfigDict(const pl::Dict& dict, URLMonitorConfig& config)
{
    readString(dict, configkey::primaryURL, config.primaryURL);
    readString(dict, configkey::secondaryURL, config.secondaryURL);
    // Unlike readTag, a present key whose value is not an integer is read as tag 0 instead of
    // keeping the current value.
    if (auto it = dict.find(configkey::protocolType); it != dict.end())
        config.testProtocolIsPingNotHTTP = protocolTagIsPing(it->second.integerValue().value_or(0));
    if (auto it = dict.find(configkey::primaryURLisOnTheOpenInternet); it != dict.end())
        config.primaryURLisOnTheOpenInternet = locationTagIsInternet(it->second.integerValue().value_or(0));
    if (auto it = dict.find(configkey::secondaryURLisOnTheOpenInternet); it != dict.end())
        config.secondaryURLisOnTheOpenInternet = locationTagIsInternet(it->second.integerValue().value_or(0));
    readTag(dict, configkey::testInterval, config.testIntervalTag);
    readTag(dict, configkey::retryInterval, config.retryIntervalTag);
    readTag(dict, configkey::testDuration, config.testDurationTag);
    readTag(dict, configkey::primaryTimeOut, config.primaryTimeOutTag);
    readTag(dict, configkey::secondaryTimeOut, config.secondaryTimeOutTag);
    readTag(dict, configkey::graphType, config.graphTypeTag);
    readFlag(dict, configkey::autosave, config.autosaveOn);
    readFlag(dict, configkey::showHeader, config.displayHeaderInfo);
    readFlag(dict, configkey::uniqueURLs, config.uniqueURLs);
    readString(dict, configkey::serverOutageAnnouncement, config.serverOutageAnnouncement);
    readString(dict, configkey::serverRestoreAnnouncement, config.serverRestoreAnnouncement);
    // A reopened session keeps sending pushes where it sent them before.
    if (auto it = dict.find(configkey::mobileAlertTargets); it != dict.end() && it->second.asArray())
        config.mobileAlertTargetsWithSelections = *it->second.asArray();
    // A present key whose value is not a boolean turns the send state off.
    if (auto it = dict.find(configkey::mobileNotificationSendState); it != dict.end())
        config.mobileAlertSendState = it->second.boolValue().value_or(false);
}

// A missing key or a non-array value gives an empty list, and entries that are not strings are
// skipped.
std::vector<std::string> emailAlertTargetsInDict(const pl::Dict& dict)
{
    std::vector<std::string> targets;
    auto it = dict.find(configkey::emailAlertTargets);
    if (it == dict.end()) return targets;
    if (const pl::Array* array = it->second.asArray())
        for (const auto& entry : *array)
            if (const std::string* address = entry.asString()) targets.push_back(*address);
    return targets;
}

bool emailAlertSendStateInDict(const pl::Dict& dict)
{
    auto it = dict.find(configkey::emailAlertSendState);
    // False when the key is absent or its value is not a boolean.
    return it != dict.end() && it->second.boolValue().value_or(false);
}

}  // namespace vantorel
