/*
 * Holds one constexpr row per Setting (stored name, stored form and default) and routes every read
 * and write of the preferences store through that row by key. Reads ask the store under the row's
 * stored name and fall back to the row's default. Writes convert the value into the row's stored
 * form, so each key is written in one fixed shape. A compile-time check keeps the rows in
 * enumeration order, which lets row() index the table directly. The grouped SNMP and URL monitor
 * helpers read several keys at once and write only the fields that hold a value.
 */
#include "app/Settings.h"

#include <array>
#include <cassert>
#include <cstdio>
#include <utility>

namespace vantorel {

namespace {

using F = StoredForm;
using S = Setting;
// A row with kNone makes integer() and boolean() assert, so such keys are read through
// storedInteger(), string(), array() and the like.
constexpr SettingDefault kNone{};

// Gives each integer default the type std::int64_t before it reaches the variant, so it is an
// exact match for the integer alternative and cannot turn into a bool.
constexpr std::int64_t n(std::int64_t value) { return value; }

// One row per key: its enumerator, the name in the preferences file, how it is written, and what
// an absent value reads as.
constexpr std::array<SettingRow, static_cast<std::size_t>(Setting::Count)> kRows{{
    {S::interfaceSampleIntervalTag, "interfaceSampleIntervalTag", F::Number, n(4)},
    {S::routerDiscoveryIntervalTag, "routerDiscoveryIntervalTag", F::Number, n(3)},
    // Absent: the history keeps its start-up capacity of 30000 samples.
    {S::maxHistoryGraphSamplesTag, "maxHistoryGraphSamplesTag", F::Number, kNone},
    {S::maxNICsToSave, "maxNICsToSave", F::Number, n(3)},
    {S::clippingSampleThreshhold, "clippingSampleThreshhold", F::Number, n(4)},
    {S::outlierThreshhold, "outlierThreshhold", F::Number, n(5)},
    {S::statusItemDrawingStyle, "statusItemDrawingStyle", F::Number, n(0)},
    {S::invertStatusItemTextColor, "invertStatusItemTextColor", F::BoolNumber, false},
    {S::statusMenuState, "statusMenuState", F::ZeroOneString, true},
    {S::NICgraphIsLogType, "NICgraphIsLogType", F::ZeroOneString, true},
    {S::autoScrollRealtimeGraphs, "autoScrollRealtimeGraphs", F::ZeroOneString, true},
    // Absent: the panel's frame is derived from the screen.
    {S::NetworkStatusPanelLocation, "NetworkStatusPanelLocation", F::String, kNone},
    {S::totalAppLaunches, "totalAppLaunches", F::DecimalString, n(0)},
    {S::userAssignedDevicePropertiesDict, "userAssignedDevicePropertiesDict", F::Dictionary, kNone},
    // Absent: the theme store's default theme.
    {S::colorThemeName, "colorThemeName", F::String, kNone},

    {S::URLfailureOutageThreshhold, "URLfailureOutageThreshhold", F::Number, n(6)},
    {S::internetConnectionSystemNotificationPolicy, "internetConnectionSystemNotificationPolicy", F::Number, n(0)},
    {S::URL_MonitorSystemNotificationPolicy, "URL_MonitorSystemNotificationPolicy", F::Number, n(0)},
    {S::use12HourTimeFormat, "use12HourTimeFormat", F::BoolNumber, false},
    // Absent: the HTTP client's own user agent.
    {S::userAgent, "User-agent", F::String, kNone},
    {S::announceNetworkStatus, "announceNetworkStatus", F::ZeroOneString, true},
    {S::pingSounds, "pingSounds", F::ZeroOneString, false},
    {S::webStatusSounds, "webStatusSounds", F::ZeroOneString, true},
    {S::connectionTestMethodTag, "ConnectionTestMethodTag", F::Number, n(0)},
    {S::connectionTestIntervalTag, "ConnectionTestIntervalTag", F::Number, n(4)},
    {S::ACT_state, "ACT_state", F::BoolNumber, true},
    // Absent: the built-in regime.
    {S::currentTestRegimeName, "currentTestRegimeName", F::String, kNone},

    {S::autosaveOff, "autosaveOff", F::BoolNumber, false},
    {S::autoloadPolicyPopupButtonTag, "autoloadPolicyPopupButtonTag", F::Number, n(1)},
    {S::lastNSHSaveFile, "lastNSHSaveFile", F::String, kNone},
    {S::networkStatusHistoryAutoSaveFileNameNumber, "networkStatusHistoryAutoSaveFileNameNumber", F::DecimalString,
     n(0)},
    {S::autosaveFilenumber, "autosaveFilenumber", F::DecimalString, n(0)},
    {S::securityScopedAutosaveDirectoryBookmark, "SSBookmarkForAutosaveDirectory_as_NSData", F::Data, kNone},
    // The autosave folder's path as data: this system has no security-scoped bookmarks.
    {S::plainAutosaveDirectoryBookmark, "pre10_7_3_autosaveDirectory_as_NSData", F::Data, kNone},
    {S::autosaveDirectory, "autosaveDirectory", F::String, kNone},

    {S::recentMonitoringURLs, "recentMonitoringURLs", F::Array, kNone},
    {S::lastPrimaryURL, "primaryURL", F::String, kNone},
    {S::lastSecondaryURL, "secondaryURL", F::String, kNone},
    {S::lastProtocolType, "protocolType", F::DecimalString, kNone},
    {S::lastPrimaryURLisOnTheOpenInternet, "primaryURLisOnTheOpenInternet", F::DecimalString, kNone},
    {S::lastSecondaryURLisOnTheOpenInternet, "secondaryURLisOnTheOpenInternet", F::DecimalString, kNone},
    {S::lastTestInterval, "testInterval", F::DecimalString, kNone},
    {S::lastRetryInterval, "retryInterval", F::DecimalString, kNone},
    {S::lastTestDuration, "testDuration", F::DecimalString, kNone},
    {S::lastPrimaryTimeOut, "primaryTimeOut", F::DecimalString, kNone},
    {S::lastSecondaryTimeOut, "secondaryTimeOut", F::DecimalString, kNone},

    {S::SNMPstate, "SNMPstate", F::BoolNumber, false},
    {S::SNMPscanState, "SNMPscanState", F::BoolNumber, false},
    // Absent: a scan step of 0.3 s.
    {S::SNMPScanRateTag, "SNMPScanRateTag", F::Number, kNone},
    {S::manuallyAddedIPList, "manuallyAddedIPList", F::Dictionary, kNone},
    {S::startingSNMPDiscoverIP, "startingSNMPDiscoverIP", F::String, kNone},
    {S::endingSNMPDiscoverIP, "endingSNMPDiscoverIP", F::String, kNone},
    {S::communityString, "communityString", F::String, kNone},
    {S::snmpPort, "snmpPort", F::String, kNone},
    {S::UPnPscanState, "UPnPscanState", F::BoolNumber, false},

    {S::internetOutageEmailAlertTargets, "internetOutageEmailAlertTargets", F::Array, kNone},
    {S::internetOutageEmailAlertSwitchState, "internetOutageEmailAlertSwitchState", F::BoolNumber, false},
    {S::emailAlertsSendQueue, "emailAlertsSendQueue", F::Array, kNone},
    {S::mobileAlertsSendQueue, "mobileAlertsSendQueue", F::Array, kNone},
    {S::notificationTargetList, "notificationTargetList", F::Array, kNone},
    {S::lastTargetListUpdateDate, "lastTargetListUpdateDate", F::Real, kNone},
    {S::pushKey, "fbk", F::String, kNone},
    // The alert server's base URL; there is no built-in server, so absent means not configured.
    {S::alertServerURL, "alertServerURL", F::String, kNone},
    // The push service's base URL and server key, and the account whose devices the alert server
    // lists: deployment configuration, none built in.
    {S::pushServiceURL, "pushServiceURL", F::String, kNone},
    {S::pushServiceServerKey, "pushServiceServerKey", F::String, kNone},
    {S::alertAccountEmail, "alertAccountEmail", F::String, kNone},
    {S::metricsListenAddress, "metricsListenAddress", F::String, kNone},
}};

constexpr bool rowsFollowTheEnumeration()
{
    for (std::size_t i = 0; i < kRows.size(); ++i)
        if (static_cast<std::size_t>(kRows[i].key) != i) return false;
    return true;
}
// Lets row() index kRows with the key's value. A Setting added without a row at the same position,
// or a row moved out of order, stops the build.
static_assert(rowsFollowTheEnumeration(), "one row per Setting, in the enumeration's order");

// Formats DecimalString values: 42 becomes "42" and -3 becomes "-3". 32 bytes hold any long in
// decimal with its sign and terminator.
std::string decimalString(std::int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    return text;
}

}  // namespace

std::span<const SettingRow> Settings::rows() { return kRows; }

const SettingRow& Settings::row(Setting key)
{
    // Count is one past the last key and has no row.
    assert(key < Setting::Count);
    return kRows[static_cast<std::size_t>(key)];
}

std::int64_t Settings::defaultInteger(Setting key)
{
    const auto* number = std::get_if<std::int64_t>(&row(key).fallback);
    assert(number && "defaultInteger() of a setting without an integer default");
    // Without asserts, a key whose default is not an integer answers 0. For maxNICsToSave the
    // answer is 3.
    return number ? *number : 0;
}

bool Settings::contains(Setting key) const { return store_.contains(row(key).storedName); }

// Tries the stored integer first, then an integer default, then a boolean default as 1 or 0. With
// invertStatusItemTextColor absent, the row's false gives 0. With clippingSampleThreshhold absent,
// the answer is 4.
std::int64_t Settings::integer(Setting key) const
{
    if (auto value = storedInteger(key)) return *value;
    const SettingDefault& fallback = row(key).fallback;
    if (const auto* number = std::get_if<std::int64_t>(&fallback)) return *number;
    const auto* flag = std::get_if<bool>(&fallback);
    assert(flag && "integer() of a setting without a numeric default");
    // Without asserts, a key with no numeric default reads 0.
    return flag && *flag ? 1 : 0;
}

// Mirrors integer(): the stored boolean first, then a boolean default, then an integer default
// tested against zero. An absent maxNICsToSave (default 3) therefore reads true.
bool Settings::boolean(Setting key) const
{
    if (auto value = store_.boolean(row(key).storedName)) return *value;
    const SettingDefault& fallback = row(key).fallback;
    if (const auto* flag = std::get_if<bool>(&fallback)) return *flag;
    const auto* number = std::get_if<std::int64_t>(&fallback);
    assert(number && "boolean() of a setting without a default");
    return number && *number != 0;
}

// Consults no default, so an absent key answers none even when its row has an integer default.
std::optional<std::int64_t> Settings::storedInteger(Setting key) const { return store_.integer(row(key).storedName); }

std::optional<double> Settings::real(Setting key) const { return store_.real(row(key).storedName); }

std::optional<std::string> Settings::string(Setting key) const
{
    if (auto value = store_.string(row(key).storedName)) return value;
    // A stored string wins. Otherwise a string default is copied out, and any other kind of
    // default gives none.
    if (const auto* text = std::get_if<std::string_view>(&row(key).fallback)) return std::string(*text);
    return std::nullopt;
}

// An absent value reads as an empty array, so callers cannot tell a missing key from an empty one.
// dictionary() below behaves the same way.
pl::Array Settings::array(Setting key) const { return store_.array(row(key).storedName).value_or(pl::Array{}); }

pl::Dict Settings::dictionary(Setting key) const { return store_.dictionary(row(key).storedName).value_or(pl::Dict{}); }

std::optional<pl::Data> Settings::data(Setting key) const { return store_.data(row(key).storedName); }

void Settings::setInteger(Setting key, std::int64_t value)
{
    const SettingRow& r = row(key);
    // Writes by the row's form. Given 5, statusMenuState (ZeroOneString) stores "1". Given 12,
    // totalAppLaunches (DecimalString) stores "12". A Real row stores the integer as a double.
    switch (r.form) {
    case F::Number: store_.set(r.storedName, pl::Value(value)); return;
    case F::BoolNumber: store_.set(r.storedName, pl::Value(value != 0)); return;
    case F::ZeroOneString: store_.set(r.storedName, pl::Value(std::string(value != 0 ? "1" : "0"))); return;
    case F::DecimalString: store_.set(r.storedName, pl::Value(decimalString(value))); return;
    case F::Real: store_.set(r.storedName, pl::Value(static_cast<double>(value))); return;
    // String, Array, Dictionary and Data rows have no integer shape. Without asserts, nothing is
    // written for them.
    default: assert(false && "setInteger() of a setting that is not a number"); return;
    }
}

void Settings::setBoolean(Setting key, bool value)
{
    const SettingRow& r = row(key);
    // BoolNumber rows keep a real boolean. Every other form goes through setInteger as 1 or 0, so
    // setting statusMenuState to false stores "0".
    if (r.form == F::BoolNumber) {
        store_.set(r.storedName, pl::Value(value));
        return;
    }
    setInteger(key, value ? 1 : 0);
}

// This and the typed setters below check the form only under assert. Without it, they write the
// value as given under the stored name.
void Settings::setReal(Setting key, double value)
{
    assert(row(key).form == F::Real);
    store_.set(row(key).storedName, pl::Value(value));
}

void Settings::setString(Setting key, const std::string& value)
{
    assert(row(key).form == F::String);
    store_.set(row(key).storedName, pl::Value(value));
}

void Settings::setArray(Setting key, const pl::Array& value)
{
    assert(row(key).form == F::Array);
    store_.set(row(key).storedName, pl::Value(value));
}

void Settings::setDictionary(Setting key, const pl::Dict& value)
{
    assert(row(key).form == F::Dictionary);
    store_.set(row(key).storedName, pl::Value(value));
}

void Settings::setData(Setting key, const pl::Data& value)
{
    assert(row(key).form == F::Data);
    store_.set(row(key).storedName, pl::Value(value));
}

// After removal, reads answer the row's default again; for example, integer(maxNICsToSave) gives
// 3.
void Settings::remove(Setting key) { store_.remove(row(key).storedName); }

// Each field is the stored text or none, because these rows have no default.
SnmpScanTexts Settings::snmpScanTexts() const
{
    return {string(S::startingSNMPDiscoverIP), string(S::endingSNMPDiscoverIP), string(S::communityString),
            string(S::snmpPort)};
}

// Only fields that hold a value are written. A field of none leaves the stored text as it is, so
// this call cannot clear a field.
void Settings::storeSnmpScanTexts(const SnmpScanTexts& texts)
{
    const std::pair<Setting, const std::optional<std::string>*> fields[] = {
        {S::startingSNMPDiscoverIP, &texts.startingSNMPDiscoverIP},
        {S::endingSNMPDiscoverIP, &texts.endingSNMPDiscoverIP},
        {S::communityString, &texts.communityString},
        {S::snmpPort, &texts.snmpPort},
    };
    for (const auto& [key, text] : fields)
        if (*text) setString(key, **text);
}

// Texts come through string() and numbers through storedInteger(), so an absent number stays none
// rather than taking a default.
LastUsedURLMonitorSettings Settings::lastUsedURLMonitorSettings() const
{
    LastUsedURLMonitorSettings s;
    s.primaryURL = string(S::lastPrimaryURL);
    s.secondaryURL = string(S::lastSecondaryURL);
    s.protocolType = storedInteger(S::lastProtocolType);
    s.primaryURLisOnTheOpenInternet = storedInteger(S::lastPrimaryURLisOnTheOpenInternet);
    s.secondaryURLisOnTheOpenInternet = storedInteger(S::lastSecondaryURLisOnTheOpenInternet);
    s.testInterval = storedInteger(S::lastTestInterval);
    s.retryInterval = storedInteger(S::lastRetryInterval);
    s.testDuration = storedInteger(S::lastTestDuration);
    s.primaryTimeOut = storedInteger(S::lastPrimaryTimeOut);
    s.secondaryTimeOut = storedInteger(S::lastSecondaryTimeOut);
    return s;
}

// Each integer goes through setInteger, which writes these DecimalString rows as text: a
// testInterval of 60 is stored as "60".
void Settings::storeLastUsedURLMonitorSettings(const LastUsedURLMonitorSettings& s)
{
    // Absent values leave what is stored.
    const auto text = [this](Setting key, const std::optional<std::string>& value) {
        if (value) setString(key, *value);
    };
    const auto tag = [this](Setting key, const std::optional<std::int64_t>& value) {
        if (value) setInteger(key, *value);
    };
    text(S::lastPrimaryURL, s.primaryURL);
    text(S::lastSecondaryURL, s.secondaryURL);
    tag(S::lastPrimaryURLisOnTheOpenInternet, s.primaryURLisOnTheOpenInternet);
    tag(S::lastSecondaryURLisOnTheOpenInternet, s.secondaryURLisOnTheOpenInternet);
    tag(S::lastTestInterval, s.testInterval);
    tag(S::lastRetryInterval, s.retryInterval);
    tag(S::lastProtocolType, s.protocolType);
    tag(S::lastTestDuration, s.testDuration);
    tag(S::lastPrimaryTimeOut, s.primaryTimeOut);
    tag(S::lastSecondaryTimeOut, s.secondaryTimeOut);
}

}  // namespace vantorel
