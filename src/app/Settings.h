#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "alerts/AlertSettings.h"
#include "alerts/AnnouncementSettings.h"
#include "connection/ConnectionTestSettings.h"
#include "platform/PreferencesStore.h"
#include "plist/Value.h"
#include "themes/ThemeSettings.h"
#include "snmp/SnmpSettings.h"
#include "traffic/DeviceProfileSettings.h"
#include "upnp/UPnPSettings.h"
#include "urlmonitor/URLMonitorSettings.h"

namespace vantorel {

// How a setting is written to the preferences file. Reads accept every form that converts (an
// integer may be a number, a boolean or a decimal string), so hand-edited files still read.
enum class StoredForm {
    Number,  // an integer number
    BoolNumber,  // a boolean
    ZeroOneString,  // the string "1" or "0"
    DecimalString,  // a decimal integer as a string ("%ld")
    String,
    Array,
    Dictionary,
    Data,
    Real,  // a real number (dates: seconds since 2001-01-01)
};

// Every preference key of the program, one row each in Settings.cpp.
enum class Setting : std::size_t {
    // Sampling, history and the status item.
    interfaceSampleIntervalTag,
    routerDiscoveryIntervalTag,
    maxHistoryGraphSamplesTag,
    maxNICsToSave,
    clippingSampleThreshhold,
    outlierThreshhold,
    statusItemDrawingStyle,
    invertStatusItemTextColor,
    statusMenuState,
    NICgraphIsLogType,
    autoScrollRealtimeGraphs,
    NetworkStatusPanelLocation,
    totalAppLaunches,
    userAssignedDevicePropertiesDict,
    colorThemeName,
    // Connection testing, outages and announcements.
    URLfailureOutageThreshhold,
    internetConnectionSystemNotificationPolicy,
    URL_MonitorSystemNotificationPolicy,
    use12HourTimeFormat,
    userAgent,
    announceNetworkStatus,
    pingSounds,
    webStatusSounds,
    connectionTestMethodTag,
    connectionTestIntervalTag,
    ACT_state,
    currentTestRegimeName,
    // The network history session file.
    autosaveOff,
    autoloadPolicyPopupButtonTag,
    lastNSHSaveFile,
    networkStatusHistoryAutoSaveFileNameNumber,
    autosaveFilenumber,
    securityScopedAutosaveDirectoryBookmark,
    plainAutosaveDirectoryBookmark,
    autosaveDirectory,
    // URL Monitors: the recent configurations and the last-used settings.
    recentMonitoringURLs,
    lastPrimaryURL,
    lastSecondaryURL,
    lastProtocolType,
    lastPrimaryURLisOnTheOpenInternet,
    lastSecondaryURLisOnTheOpenInternet,
    lastTestInterval,
    lastRetryInterval,
    lastTestDuration,
    lastPrimaryTimeOut,
    lastSecondaryTimeOut,
    // Router monitoring.
    SNMPstate,
    SNMPscanState,
    SNMPScanRateTag,
    manuallyAddedIPList,
    startingSNMPDiscoverIP,
    endingSNMPDiscoverIP,
    communityString,
    snmpPort,
    UPnPscanState,
    // Outage alerts.
    internetOutageEmailAlertTargets,
    internetOutageEmailAlertSwitchState,
    emailAlertsSendQueue,
    mobileAlertsSendQueue,
    notificationTargetList,
    lastTargetListUpdateDate,
    pushKey,
    alertServerURL,
    pushServiceURL,
    pushServiceServerKey,
    alertAccountEmail,
    // Metrics: "ADDR:PORT" to serve /metrics on; none (the default) serves nothing.
    metricsListenAddress,
    Count
};

// A default: none (absent reads as absent; containers read empty), an integer, a boolean or a
// string.
using SettingDefault = std::variant<std::monostate, std::int64_t, bool, std::string_view>;

struct SettingRow {
    Setting key;
    std::string_view storedName;
    StoredForm form;
    SettingDefault fallback;
};

// The one table of preference keys and the one owner of their values: every read and write of
// the preferences store goes through here, by key, and answers the key's default when the store
// has no value (or one that does not convert). Writes use the key's stored form. Subsystems below
// the application take the slice they need. Main thread only, like the store.
class Settings final : public ConnectionTestSettings,
                       public AnnouncementSettings,
                       public AlertSettings,
                       public DeviceProfileSettings,
                       public URLMonitorSettings,
                       public ThemeSettings,
                       public UPnPSettings,
                       public SnmpSettings {
public:
    explicit Settings(PreferencesStore& store) : store_(store) {}
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    static std::span<const SettingRow> rows();
    static const SettingRow& row(Setting key);
    // The integer default of a key that has one (Restore Defaults puts these back).
    static std::int64_t defaultInteger(Setting key);

    bool contains(Setting key) const;
    // The stored value or the default; the key must have an integer or boolean default.
    std::int64_t integer(Setting key) const;
    bool boolean(Setting key) const;
    // The stored value only.
    std::optional<std::int64_t> storedInteger(Setting key) const;
    std::optional<double> real(Setting key) const;
    // The stored string or the string default; none when neither exists.
    std::optional<std::string> string(Setting key) const;
    pl::Array array(Setting key) const;
    pl::Dict dictionary(Setting key) const;
    std::optional<pl::Data> data(Setting key) const;

    void setInteger(Setting key, std::int64_t value);
    void setBoolean(Setting key, bool value);
    void setReal(Setting key, double value);
    void setString(Setting key, const std::string& value);
    void setArray(Setting key, const pl::Array& value);
    void setDictionary(Setting key, const pl::Dict& value);
    void setData(Setting key, const pl::Data& value);
    void remove(Setting key);

    // ConnectionTestSettings
    bool connectionTestingSwitch() const override { return boolean(Setting::ACT_state); }
    void setConnectionTestingSwitch(bool on) override { setBoolean(Setting::ACT_state, on); }
    std::int64_t connectionTestMethodTag() const override { return integer(Setting::connectionTestMethodTag); }
    void setConnectionTestMethodTag(std::int64_t tag) override { setInteger(Setting::connectionTestMethodTag, tag); }
    std::int64_t connectionTestIntervalTag() const override { return integer(Setting::connectionTestIntervalTag); }
    void setConnectionTestIntervalTag(std::int64_t tag) override
    {
        setInteger(Setting::connectionTestIntervalTag, tag);
    }
    std::optional<std::string> currentTestRegimeName() const override { return string(Setting::currentTestRegimeName); }
    void setCurrentTestRegimeName(const std::string& name) override { setString(Setting::currentTestRegimeName, name); }
    void forgetCurrentTestRegimeName() override { remove(Setting::currentTestRegimeName); }

    // AnnouncementSettings
    bool announceNetworkStatus() const override { return boolean(Setting::announceNetworkStatus); }
    bool webStatusSounds() const override { return boolean(Setting::webStatusSounds); }
    std::int64_t internetConnectionSystemNotificationPolicy() const override
    {
        return integer(Setting::internetConnectionSystemNotificationPolicy);
    }
    std::int64_t URL_MonitoringSystemNotificationPolicy() const override
    {
        return integer(Setting::URL_MonitorSystemNotificationPolicy);
    }

    // AlertSettings
    std::string alertServerURL() const override { return string(Setting::alertServerURL).value_or(std::string()); }
    std::string pushServiceURL() const override { return string(Setting::pushServiceURL).value_or(std::string()); }
    std::string pushServiceServerKey() const override
    {
        return string(Setting::pushServiceServerKey).value_or(std::string());
    }
    std::string alertAccountEmail() const override
    {
        return string(Setting::alertAccountEmail).value_or(std::string());
    }
    bool alertsUse12HourTimeFormat() const override { return boolean(Setting::use12HourTimeFormat); }
    pl::Array emailAlertsSendQueue() const override { return array(Setting::emailAlertsSendQueue); }
    void storeEmailAlertsSendQueue(const pl::Array& queue) override { setArray(Setting::emailAlertsSendQueue, queue); }
    pl::Array notificationTargetList() const override { return array(Setting::notificationTargetList); }
    void storeNotificationTargetList(const pl::Array& targets) override
    {
        setArray(Setting::notificationTargetList, targets);
    }
    std::optional<std::string> pushKey() const override { return string(Setting::pushKey); }
    void storePushKey(const std::string& key) override { setString(Setting::pushKey, key); }
    std::optional<Date> lastTargetListUpdateDate() const override
    {
        if (auto seconds = real(Setting::lastTargetListUpdateDate)) return Date(*seconds);
        return std::nullopt;
    }
    void storeLastTargetListUpdateDate(Date date) override
    {
        setReal(Setting::lastTargetListUpdateDate, date.timeIntervalSinceReferenceDate());
    }

    // DeviceProfileSettings
    pl::Dict userAssignedDeviceProperties() const override
    {
        return dictionary(Setting::userAssignedDevicePropertiesDict);
    }
    void storeUserAssignedDeviceProperties(const pl::Dict& profiles) override
    {
        setDictionary(Setting::userAssignedDevicePropertiesDict, profiles);
    }

    // SnmpSettings
    std::optional<bool> storedSNMPstate() const override { return storedBoolean(Setting::SNMPstate); }
    void storeSNMPstate(bool on) override { setBoolean(Setting::SNMPstate, on); }
    std::optional<bool> storedSNMPscanState() const override { return storedBoolean(Setting::SNMPscanState); }
    void storeSNMPscanState(bool on) override { setBoolean(Setting::SNMPscanState, on); }
    std::optional<std::int64_t> SNMPScanRateTag() const override { return storedInteger(Setting::SNMPScanRateTag); }
    void storeSNMPScanRateTag(std::int64_t tag) override { setInteger(Setting::SNMPScanRateTag, tag); }
    SnmpScanTexts snmpScanTexts() const override;
    void storeSnmpScanTexts(const SnmpScanTexts& texts) override;
    pl::Dict manuallyAddedIPList() const override { return dictionary(Setting::manuallyAddedIPList); }
    void storeManuallyAddedIPList(const pl::Dict& records) override
    {
        setDictionary(Setting::manuallyAddedIPList, records);
    }

    // URLMonitorSettings
    LastUsedURLMonitorSettings lastUsedURLMonitorSettings() const override;
    void storeLastUsedURLMonitorSettings(const LastUsedURLMonitorSettings& settings) override;
    pl::Array recentMonitoringURLs() const override { return array(Setting::recentMonitoringURLs); }
    void storeRecentMonitoringURLs(const pl::Array& configurations) override
    {
        setArray(Setting::recentMonitoringURLs, configurations);
    }

    // ThemeSettings
    std::optional<std::string> colorThemeName() const override { return string(Setting::colorThemeName); }
    void storeColorThemeName(const std::string& name) override { setString(Setting::colorThemeName, name); }
    // UPnPSettings
    bool UPnPscanState() const override { return boolean(Setting::UPnPscanState); }
    void setUPnPscanState(bool on) override { setBoolean(Setting::UPnPscanState, on); }

private:
    std::optional<bool> storedBoolean(Setting key) const
    {
        if (auto value = storedInteger(key)) return *value != 0;
        return std::nullopt;
    }

    PreferencesStore& store_;
};

}  // namespace vantorel
