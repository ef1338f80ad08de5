/*
 * Checks the device profile table. Its rows are sorted by profile name and show custom names and
 * addresses. Deleting a row reverts the device through the UPnP or SNMP sampler matching its type,
 * renames the affected traffic entries, drops the profile and stores the remaining dictionary in
 * preferences. The fakes record each call and return fixed default names, so tests can check both
 * the order of reverts and their effect.
 */
#include <gmock/gmock.h>

#include "app/Settings.h"
#include "traffic/TrafficFixture.h"
#include "traffic/devicePropertiesManager.h"

namespace vantorel {
namespace {

using ::testing::ElementsAre;

// Gives "Gateway" as the default name for any key.
class FakeUPnP final : public UPnPDeviceProfiles {
public:
    std::optional<std::string> revertDeviceToDefaultProfile(const std::string& key) override
    {
        calls.push_back("revert " + key);
        return std::string("Gateway");
    }
    void redisplayDeviceList() override { calls.push_back("redisplay"); }
    std::vector<std::string> calls;
};

class FakeSNMP final : public SNMPDeviceProfiles {
public:
    std::vector<std::pair<std::string, std::string>> revertDeviceToDefaultProfile(const std::string& key) override
    {
        calls.push_back("revert device " + key);
        // A device revert reports a default name for each of its interfaces as key#n pairs, so one
        // revert renames several entries.
        return {{key + "#1", "eth0 on router"}, {key + "#2", "eth1 on router"}};
    }
    std::optional<std::string> revertInterfaceToDefaultProfile(const std::string& key) override
    {
        calls.push_back("revert interface " + key);
        return std::string("wan");
    }
    void redisplayDeviceList() override { calls.push_back("redisplay"); }
    std::vector<std::string> calls;
};

// A null name is left out of the dictionary, so a profile carries only the custom name for its own
// kind.
pl::Dict profile(const char* name, const char* type, const char* deviceName, const char* interfaceName)
{
    pl::Dict p;
    p["name"] = name;
    p["deviceType"] = type;
    if (deviceName) p["deviceCustomName"] = deviceName;
    if (interfaceName) p["interfaceCustomName"] = interfaceName;
    return p;
}

class DevicePropertiesTest : public test::TrafficFixture {
protected:
    DevicePropertiesTest()
    {
        // Profile names begin a, b, c in a different order from their keys, so sorting by name is
        // visible.
        monitor->userAssignedDevicePropertiesDict["192.168.1.1:5000"] =
            profile("b gateway", "UPnP_Device", "My Gateway", nullptr);
        monitor->userAssignedDevicePropertiesDict["10.0.0.1"] = profile("c router", "SNMP_Device", "Core", nullptr);
        monitor->userAssignedDevicePropertiesDict["10.0.0.2#3"] =
            profile("a port", "SNMP_Interface", nullptr, "Uplink");
        for (const char* key : {"192.168.1.1:5000", "10.0.0.1#1", "10.0.0.1#2", "10.0.0.2#3"})
            sample(key, 100.0, 100.0);
    }
    Settings settings{env.preferences};
    FakeUPnP upnp;
    FakeSNMP snmp;
};

TEST_F(DevicePropertiesTest, RowsSortByProfileNameWithTheirColumns)
{
    devicePropertiesManager manager(*monitor, settings, &upnp, &snmp);
    // "a port" < "b gateway" < "c router".
    EXPECT_THAT(manager.sortedKeys(), ElementsAre("10.0.0.2#3", "192.168.1.1:5000", "10.0.0.1"));
    // The name column shows the interface or device custom name, and a row past the end gives an
    // empty string.
    EXPECT_EQ(manager.nameForRow(0), "Uplink");
    EXPECT_EQ(manager.nameForRow(1), "My Gateway");
    EXPECT_EQ(manager.addressForRow(2), "10.0.0.1");
    EXPECT_EQ(manager.nameForRow(7), "");
}

TEST_F(DevicePropertiesTest, DeletingRestoresDefaultsRenamesAndStoresTheRest)
{
    devicePropertiesManager manager(*monitor, settings, &upnp, &snmp);
    manager.deleteDeviceProfileButtonClick({0, 2});  // the SNMP interface and the SNMP device, last first
    // Row 2, the SNMP device, is reverted before row 0, the SNMP interface, and each revert is
    // followed by a redisplay.
    EXPECT_EQ(snmp.calls, (std::vector<std::string>{"revert device 10.0.0.1", "redisplay",
                                                    "revert interface 10.0.0.2#3", "redisplay"}));
    EXPECT_EQ(entry("10.0.0.1#1").localName, "eth0 on router");
    EXPECT_EQ(entry("10.0.0.1#2").localName, "eth1 on router");
    EXPECT_EQ(entry("10.0.0.2#3").localName, "wan");
    EXPECT_THAT(manager.sortedKeys(), ElementsAre("192.168.1.1:5000"));
    // The stored preference keeps only the UPnP profile that remains.
    const pl::Dict* stored = env.preferences.values.at("userAssignedDevicePropertiesDict").asDict();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->count("192.168.1.1:5000"), 1u);

    manager.deleteDeviceProfile({0});
    EXPECT_EQ(upnp.calls, (std::vector<std::string>{"revert 192.168.1.1:5000", "redisplay"}));
    EXPECT_EQ(entry("192.168.1.1:5000").localName, "Gateway");
    EXPECT_TRUE(monitor->userAssignedDevicePropertiesDict.empty());
    EXPECT_EQ(manager.numberOfRows(), 0u);
}

TEST_F(DevicePropertiesTest, WithoutRouterSamplersTheProfileIsStillRemoved)
{
    devicePropertiesManager manager(*monitor, settings, nullptr, nullptr);
    // Row 99 is past the end and does not stop row 1 from being removed. With no samplers, the
    // entry's name falls back to its key.
    manager.deleteDeviceProfile({1, 99});
    EXPECT_EQ(monitor->userAssignedDevicePropertiesDict.count("192.168.1.1:5000"), 0u);
    EXPECT_EQ(entry("192.168.1.1:5000").localName, "192.168.1.1:5000");
}

}  // namespace
}  // namespace vantorel
