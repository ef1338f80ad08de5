/*
 * Checks Settings over an in-memory store and a real plist store. Each key has one table row with
 * its own stored name. Absent values read as defaults without writing anything. Writes use each
 * key's stored form, reads accept any form that converts, and storing the push key creates the
 * preferences file readable by its owner only.
 */
#include "app/Settings.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

#include "platform/PlistPreferencesStore.h"
#include "support/Fakes.h"

namespace vantorel {
namespace {

TEST(SettingsTest, EveryKeyHasOneRowWithItsOwnStoredName)
{
    std::set<std::string_view> names;
    for (const SettingRow& row : Settings::rows()) {
        // Comparing addresses shows that the lookup by key returns the table's own row, not a copy
        // or a different row.
        EXPECT_EQ(&Settings::row(row.key), &row);
        EXPECT_TRUE(names.insert(row.storedName).second) << row.storedName;
    }
    // Since every insert had to succeed, the names are distinct; equal counts then mean exactly
    // one row per Setting.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(Setting::Count));
}

TEST(SettingsTest, AbsentValuesReadAsTheirDefaults)
{
    test::MemoryPreferencesStore store;
    Settings settings(store);
    EXPECT_EQ(settings.integer(Setting::interfaceSampleIntervalTag), 4);
    EXPECT_EQ(settings.integer(Setting::URLfailureOutageThreshhold), 6);
    EXPECT_EQ(settings.integer(Setting::autoloadPolicyPopupButtonTag), 1);
    EXPECT_TRUE(settings.boolean(Setting::announceNetworkStatus));
    EXPECT_FALSE(settings.boolean(Setting::pingSounds));
    EXPECT_TRUE(settings.boolean(Setting::ACT_state));
    // Unlike `integer`, `storedInteger` gives no fallback, so an absent key reads as an empty
    // optional.
    EXPECT_FALSE(settings.storedInteger(Setting::maxHistoryGraphSamplesTag));
    EXPECT_FALSE(settings.string(Setting::userAgent));
    EXPECT_TRUE(settings.dictionary(Setting::userAssignedDevicePropertiesDict).empty());
    EXPECT_TRUE(store.values.empty()) << "reading writes nothing";
}

// No alert server is built in: until one is configured its URL reads empty.
TEST(SettingsTest, TheAlertServerURLHasNoDefault)
{
    test::MemoryPreferencesStore store;
    Settings settings(store);
    // The alert-server view is bound to the same Settings object, so it must see later writes made
    // through Settings.
    const AlertServerSettings& slice = settings;
    EXPECT_EQ(slice.alertServerURL(), "");
    settings.setString(Setting::alertServerURL, "https://alerts.example.org:8443");
    // The URL is stored as a plain string under its stored name, `alertServerURL`.
    EXPECT_EQ(store.values["alertServerURL"], pl::Value("https://alerts.example.org:8443"));
    EXPECT_EQ(slice.alertServerURL(), "https://alerts.example.org:8443");
}

// The alert settings: nothing built in; the push key and the server key are secrets, so the file
// that first holds the push key is readable by its owner only.
TEST(SettingsTest, AlertSettingsHaveNoDefaultsAndAStoredPushKeyLeavesTheFilePrivate)
{
    test::TemporaryFolder folder;
    test::RecordingLogger log;
    const auto file = folder.path() / "preferences.plist";
    PlistPreferencesStore store(file, log);
    Settings settings(store);
    const AlertSettings& slice = settings;
    EXPECT_EQ(slice.pushServiceURL(), "");
    EXPECT_EQ(slice.pushServiceServerKey(), "");
    EXPECT_EQ(slice.alertAccountEmail(), "");
    EXPECT_FALSE(slice.pushKey());
    EXPECT_FALSE(slice.lastTargetListUpdateDate());
    // Only reads have happened, so the plist file has not been created yet.
    ASSERT_FALSE(std::filesystem::exists(file));

    // The first write creates the file, and the mode check below expects 0600 (owner read and
    // write only).
    settings.storePushKey("fbk-secret");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(store.object("fbk"), pl::Value("fbk-secret"));
    settings.storeLastTargetListUpdateDate(Date(123.5));
    // A Date is stored as its plain number of seconds, here 123.5.
    EXPECT_EQ(store.object("lastTargetListUpdateDate"), pl::Value(123.5));
    settings.setString(Setting::pushServiceServerKey, "AAAA:key");
    EXPECT_EQ(slice.pushServiceServerKey(), "AAAA:key");
}

// Each key is written in its stored form, whatever the caller's type.
TEST(SettingsTest, WritesUseTheKeysStoredForm)
{
    test::MemoryPreferencesStore store;
    Settings settings(store);
    settings.setInteger(Setting::maxNICsToSave, 5);
    settings.setBoolean(Setting::announceNetworkStatus, false);
    settings.setBoolean(Setting::use12HourTimeFormat, true);
    settings.setInteger(Setting::totalAppLaunches, 12);
    settings.setInteger(Setting::networkStatusHistoryAutoSaveFileNameNumber, 7);
    settings.setBoolean(Setting::ACT_state, false);
    EXPECT_EQ(store.values["maxNICsToSave"], pl::Value(5));
    // The stored form comes from the row, not from the setter: this boolean is written as the
    // string "0", while `use12HourTimeFormat` below stays a real boolean.
    EXPECT_EQ(store.values["announceNetworkStatus"], pl::Value("0"));
    EXPECT_EQ(store.values["use12HourTimeFormat"], pl::Value(true));
    EXPECT_EQ(store.values["totalAppLaunches"], pl::Value("12"));
    EXPECT_EQ(store.values["networkStatusHistoryAutoSaveFileNameNumber"], pl::Value("7"));
    EXPECT_EQ(store.values["ACT_state"], pl::Value(false));
    settings.remove(Setting::maxNICsToSave);
    // Removing the key makes the read fall back to the row's default of 3.
    EXPECT_EQ(settings.integer(Setting::maxNICsToSave), 3);
}

// Files edited by hand or written by other versions hold other forms of the same value; a value
// that does not convert reads as the default rather than failing the start.
TEST(SettingsTest, ReadsAcceptEveryFormThatConverts)
{
    test::MemoryPreferencesStore store;
    Settings settings(store);
    store.set("announceNetworkStatus", pl::Value(false));
    // An integer 0 stored for a boolean key converts to false.
    store.set("ACT_state", pl::Value(0));
    store.set("maxNICsToSave", pl::Value("4"));
    store.set("totalAppLaunches", pl::Value(9));
    // "many" does not convert to an integer, so the read below gives the default of 6.
    store.set("URLfailureOutageThreshhold", pl::Value("many"));
    store.set("userAssignedDevicePropertiesDict", pl::Value("not a dictionary"));
    EXPECT_FALSE(settings.boolean(Setting::announceNetworkStatus));
    EXPECT_FALSE(settings.boolean(Setting::ACT_state));
    EXPECT_EQ(settings.integer(Setting::maxNICsToSave), 4);
    EXPECT_EQ(settings.integer(Setting::totalAppLaunches), 9);
    EXPECT_EQ(settings.integer(Setting::URLfailureOutageThreshhold), 6);
    EXPECT_TRUE(settings.dictionary(Setting::userAssignedDevicePropertiesDict).empty());
}

// A start writes the URL Monitor's last-used settings as strings under the configuration keys;
// a new monitor reads them back, and keys never written stay absent.
TEST(SettingsTest, LastUsedURLMonitorSettingsRoundTripAsStrings)
{
    test::MemoryPreferencesStore store;
    Settings settings(store);
    // With nothing stored, the read equals a default-constructed value.
    EXPECT_EQ(settings.lastUsedURLMonitorSettings(), LastUsedURLMonitorSettings{});

    LastUsedURLMonitorSettings written;
    written.primaryURL = "http://example.test/";
    written.secondaryURL = "http://isp.test/";
    written.protocolType = 1;
    written.primaryURLisOnTheOpenInternet = 2;
    written.secondaryURLisOnTheOpenInternet = 1;
    written.testInterval = 101;
    written.retryInterval = 4;
    written.testDuration = 13;
    written.primaryTimeOut = 8;
    settings.storeLastUsedURLMonitorSettings(written);

    EXPECT_EQ(store.values["primaryURL"], pl::Value("http://example.test/"));
    EXPECT_EQ(store.values["testInterval"], pl::Value("101"));
    EXPECT_EQ(store.values["protocolType"], pl::Value("1"));
    // `secondaryTimeOut` was never set on `written`, so no key is created for it.
    EXPECT_FALSE(store.values.contains("secondaryTimeOut"));
    EXPECT_EQ(settings.lastUsedURLMonitorSettings(), written);

    pl::Array recent{pl::Value(pl::Dict{{"primaryURL", pl::Value("a")}})};
    settings.storeRecentMonitoringURLs(recent);
    // The recent-URL list is stored as the same array of dictionaries and read back unchanged.
    EXPECT_EQ(store.values["recentMonitoringURLs"], pl::Value(recent));
    EXPECT_EQ(settings.recentMonitoringURLs(), recent);
}

}  // namespace
}  // namespace vantorel
