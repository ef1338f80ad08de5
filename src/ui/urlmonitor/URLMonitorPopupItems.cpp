/*
 * Builds the texts for the URL Monitor pop-up menus and for the rows of the recent configurations
 * table. tagsOf gives each menu's tags in menu order. popupItemText turns a tag into words through
 * the tag-to-value functions and durationText, and popupItems pairs each tag with its text.
 * recentConfigurationRow reads tags from a configuration dictionary, as numbers or as numeric
 * strings, and reuses the same texts, with "?" for anything missing.
 */
#include "ui/urlmonitor/URLMonitorPopupItems.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "urlmonitor/URLMonitorConfig.h"
#include "urlmonitor/URLMonitorTags.h"

namespace vantorel {

namespace {

std::string counted(double count, const char* unit)
{
    // The count is rounded to the nearest whole number before singular or plural is chosen.
    // Example: 90 seconds is 1.5 minutes, which reads "2 minutes".
    const auto whole = static_cast<long long>(std::llround(count));
    return std::to_string(whole) + " " + unit + (whole == 1 ? "" : "s");
}

// "10 seconds", "5 minutes", "1 hour", "30 days".
std::string durationText(double seconds)
{
    // The unit is chosen before rounding, so 59.6 seconds stays in seconds and reads "60 seconds",
    // while 3,600 seconds reads "1 hour".
    if (seconds < 60) return counted(seconds, "second");
    if (seconds < 3'600) return counted(seconds / 60, "minute");
    if (seconds < 86'400) return counted(seconds / 3'600, "hour");
    return counted(seconds / 86'400, "day");
}

std::string graphTypeText(std::int64_t tag)
{
    const GraphType type = graphTypeForTag(tag);
    // Two independent flags give four possible texts, such as "Speed, Logarithmic" or "Response
    // Time, Linear".
    return std::string(type.graphTypeSpeedNotResponseTime ? "Speed" : "Response Time") + ", " +
           (type.graphIsLogType ? "Logarithmic" : "Linear");
}

std::vector<std::int64_t> tagsOf(URLMonitorPopup popup)
{
    switch (popup) {
    case URLMonitorPopup::Protocol:
        return {static_cast<std::int64_t>(ProtocolTag::HTTP), static_cast<std::int64_t>(ProtocolTag::Ping)};
    case URLMonitorPopup::PrimaryLocation:
    case URLMonitorPopup::SecondaryLocation:
        return {static_cast<std::int64_t>(LocationTag::Internet),
                static_cast<std::int64_t>(LocationTag::PrivateNetwork)};
    // The first three tags here are the items the window shows or hides together as the short
    // intervals (kShortTestIntervalItems).
    case URLMonitorPopup::TestInterval: return {101, 102, 1, 2, 5, 10, 15, 30, 60};
    // The first four tags here are the short retry items the window switches together with the
    // short test intervals (kShortRetryIntervalItems).
    case URLMonitorPopup::RetryInterval: return {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Tags 8 and 9 both mean 61 days; the menu lists the first.
    case URLMonitorPopup::TestDuration: return {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, kGoForeverDurationTag};
    case URLMonitorPopup::PrimaryTimeOut:
    case URLMonitorPopup::SecondaryTimeOut: return {1, 2, 3, 4, 5, 6, 7, 8};
    case URLMonitorPopup::GraphType: return {1, 2, 3, 4};
    }
    // Reached only for a value outside the enumerators, which gets an empty menu.
    return {};
}

std::optional<std::int64_t> tagIn(const pl::Dict& configuration, const char* key)
{
    const auto it = configuration.find(key);
    if (it == configuration.end()) return std::nullopt;
    // A number is taken as it is. A string must begin with a decimal integer: text after the
    // digits is ignored, so "12abc" gives 12, while a leading space or plus sign gives no tag.
    if (const auto number = it->second.asInt64()) return number;
    const std::string* text = it->second.asString();
    if (!text) return std::nullopt;
    std::int64_t tag = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), tag);
    if (error != std::errc{} || end == text->data()) return std::nullopt;
    return tag;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string text;
    for (const auto& part : parts) {
        // The separator is added only once the text is non-empty, so an empty list gives an empty
        // string and empty leading parts add no separator.
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// The selected mobile devices by name, else the e-mail addresses.
std::string alertsText(const pl::Dict& configuration)
{
    std::vector<std::string> names;
    if (const auto it = configuration.find(configkey::mobileAlertTargets); it != configuration.end()) {
        if (const pl::Array* targets = it->second.asArray()) {
            for (const pl::Value& target : *targets) {
                const pl::Dict* record = target.asDict();
                if (!record) continue;
                const auto state = record->find("sendState");
                const auto name = record->find("name");
                if (state == record->end() || name == record->end() || !name->second.asString()) continue;
                // sendState may be a boolean or an integer. A nonzero integer counts as selected,
                // and any other type counts as not selected.
                const bool selected = state->second.asBoolean().value_or(state->second.asInt64().value_or(0) != 0);
                if (selected) names.push_back(*name->second.asString());
            }
        }
    }
    // Selected mobile devices win, joined with commas. Only when none are selected are the e-mail
    // addresses listed, joined with spaces, and "?" is used when neither gives a name.
    if (!names.empty()) return joined(names, ", ");
    std::vector<std::string> addresses;
    if (const auto it = configuration.find(configkey::emailAlertTargets); it != configuration.end()) {
        if (const pl::Array* targets = it->second.asArray())
            for (const pl::Value& address : *targets)
                if (const std::string* text = address.asString()) addresses.push_back(*text);
    }
    if (addresses.empty()) return "?";
    return joined(addresses, " ");
}

}  // namespace

std::string popupItemText(URLMonitorPopup popup, std::int64_t tag)
{
    switch (popup) {
    case URLMonitorPopup::Protocol: return protocolTagIsPing(tag) ? "Ping" : "HTTP";
    case URLMonitorPopup::PrimaryLocation:
    case URLMonitorPopup::SecondaryLocation:
        return locationTagIsInternet(tag) ? "On the Internet" : "On a Private Network";
    case URLMonitorPopup::TestInterval: return durationText(testIntervalForTag(tag));
    case URLMonitorPopup::RetryInterval: return durationText(retryIntervalForTag(tag));
    case URLMonitorPopup::TestDuration: {
        const TestDuration duration = testDurationForTag(tag);
        // A duration marked goForever is titled "No End" whatever its seconds hold.
        return duration.goForever ? "No End" : durationText(duration.seconds);
    }
    case URLMonitorPopup::PrimaryTimeOut:
    case URLMonitorPopup::SecondaryTimeOut: return durationText(timeOutForTag(tag));
    case URLMonitorPopup::GraphType: return graphTypeText(tag);
    }
    return {};
}

std::vector<PopupItem> popupItems(URLMonitorPopup popup)
{
    std::vector<PopupItem> items;
    // Every item's text goes through popupItemText, so menu titles and recent-table cells always
    // read the same for a tag.
    for (std::int64_t tag : tagsOf(popup)) items.push_back({tag, popupItemText(popup, tag)});
    return items;
}

std::array<std::string, 6> recentConfigurationRow(const pl::Dict& configuration)
{
    std::array<std::string, 6> row;
    // Each column starts as "?" and is replaced only by a value that is present and readable.
    row.fill("?");
    if (const auto it = configuration.find(configkey::primaryURL); it != configuration.end())
        if (const std::string* url = it->second.asString()) row[0] = *url;
    if (const auto tag = tagIn(configuration, configkey::protocolType))
        row[1] = protocolTagIsPing(*tag) ? "Ping" : "HTTP";
    if (const auto tag = tagIn(configuration, configkey::testInterval))
        row[2] = popupItemText(URLMonitorPopup::TestInterval, *tag);
    if (const auto tag = tagIn(configuration, configkey::testDuration))
        row[3] = popupItemText(URLMonitorPopup::TestDuration, *tag);
    // The domain column reflects only the primary URL's location and uses the shorter "Internet"
    // and "LAN".
    if (const auto tag = tagIn(configuration, configkey::primaryURLisOnTheOpenInternet))
        row[4] = locationTagIsInternet(*tag) ? "Internet" : "LAN";
    row[5] = alertsText(configuration);
    return row;
}

}  // namespace vantorel
