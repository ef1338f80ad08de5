// The manager in virtual time: switching, the address scan, stored settings and manual devices.
#include <gtest/gtest.h>

#include "SnmpManagerFixture.h"

namespace vantorel::test {
namespace {

const std::string kChecking = "Checking: ";

// Keeps only lines starting with the prefix, and drops both the prefix and the line's final
// character, leaving the address.
std::vector<std::string> checkedAddresses(const RecordingRouterListener& listener)
{
    std::vector<std::string> addresses;
    for (const std::string& line : listener.statusLines)
        if (line.starts_with(kChecking)) addresses.push_back(line.substr(kChecking.size(), line.size() - kChecking.size() - 1));
    return addresses;
}

// scanTexts order is start address, end address, community, port; monitoring is switched on before
// the scan.
void startScan(KZ_SNMP_Manager& manager, const std::string& from, const std::string& to)
{
    manager.scanTexts = {from, to, "public", "161"};
    manager.onOffSwitch(true);
    manager.scanSwitch(true);
}

TEST_F(SnmpManagerTest, ScanProbesEveryAddressInOrderAndDropsEachSilentOneAfterTwoRequests)
{
    const Date start = loop.now();
    startScan(manager(), "192.168.1.250", "192.168.2.2");
    const std::vector<std::string> expected{"192.168.1.250", "192.168.1.251", "192.168.1.252",
                                            "192.168.1.253", "192.168.1.254", "192.168.1.255",
                                            "192.168.2.0",   "192.168.2.1",   "192.168.2.2"};
    // Nine addresses 0.3 s apart: the last is made at 2.4 s, asks at 2.9 s and 3.4 s and is
    // dropped well before 10 s.
    loop.advance(10.0);
    EXPECT_EQ(checkedAddresses(listener), expected);
    EXPECT_EQ(listener.forgotten, expected);
    EXPECT_TRUE(manager().SNMP_Devices_Dict().empty());
    EXPECT_TRUE(manager().masterSNMP_InterfaceList().empty());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& sent = agents[expected[i]].sent;
        // No answers are given, so each address gets exactly its two unanswered requests before it
        // is dropped.
        ASSERT_EQ(sent.size(), 2u) << expected[i];
        // One address per scan step (0.3 s); a device asks on its 0.5 s ticks.
        const double created = 0.3 * static_cast<double>(i);
        // E.g. the third address (i = 2) is made at 0.6 s and asks at 1.1 s and 1.6 s.
        EXPECT_NEAR(sent[0].when.timeIntervalSince(start), created + 0.5, 1e-6) << expected[i];
        EXPECT_NEAR(sent[1].when.timeIntervalSince(start), created + 1.0, 1e-6) << expected[i];
        // Each probe asks for one OID, the one a device starts its discovery with.
        EXPECT_EQ(sent[0].oids, std::vector<std::string>{"6.1.2.1.1.5.0"});
        EXPECT_EQ(agents[expected[i]].port, 161);
        EXPECT_EQ(agents[expected[i]].community, "public");
    }
    // The pass is over: its status line is cleared and the next pass waits.
    EXPECT_EQ(listener.statusLines.back(), "");
    // The pass is over, but a timer for the next pass is still set.
    EXPECT_TRUE(manager().hasDiscoveryTimer());
}

// The address is made at 0 s, asks at 0.5 s and 1.0 s, and is dropped between 1.49 s and 1.51 s.
TEST_F(SnmpManagerTest, SilentAddressIsDroppedOneSecondAfterItsFirstRequest)
{
    startScan(manager(), "10.0.0.1", "10.0.0.1");
    loop.advance(0.5);
    ASSERT_EQ(agents["10.0.0.1"].sent.size(), 1u);
    loop.advance(0.99);
    EXPECT_NE(manager().deviceForAddress("10.0.0.1"), nullptr);
    loop.advance(0.02);
    EXPECT_EQ(manager().deviceForAddress("10.0.0.1"), nullptr);
    EXPECT_EQ(agents["10.0.0.1"].sent.size(), 2u);
}

// A start above the end yields no addresses; since no pass ran, no next pass is set either.
TEST_F(SnmpManagerTest, ScanFromAboveItsEndProbesNothingAndStartsNoDiscoveryTimer)
{
    startScan(manager(), "192.168.1.20", "192.168.1.10");
    loop.advance(300.0);
    EXPECT_TRUE(checkedAddresses(listener).empty());
    EXPECT_FALSE(manager().hasDiscoveryTimer());
    EXPECT_TRUE(agents.creationOrder.empty());
}

TEST_F(SnmpManagerTest, InvalidScanAddressRaisesTheAlertAndStartsNoScan)
{
    // The alert names the first invalid text: in the second case only the end is bad, and in the
    // third the empty start is reported before "x".
    const struct {
        const char* start;
        const char* end;
        const char* message;
    } cases[] = {
        {"192.168.1", "192.168.1.9", "Invalid IP Address: 192.168.1"},
        {"192.168.1.1", "192.168.1.256", "Invalid IP Address: 192.168.1.256"},
        {"", "x", "Invalid IP Address: "},
    };
    for (const auto& c : cases) {
        dialogs.alerts.clear();
        // A fresh manager per case, so no device or timer from an earlier case carries over; it is
        // destroyed at the end of each iteration.
        auto made = makeManager();
        made->scanTexts = {c.start, c.end, "public", "161"};
        made->onOffSwitch(true);
        made->scanSwitch(true);
        loop.advance(5.0);
        ASSERT_EQ(dialogs.alerts.size(), 1u) << c.start;
        EXPECT_EQ(dialogs.alerts[0].messageText, c.message);
        EXPECT_EQ(dialogs.alerts[0].informativeText, "Enter a valid IP Address.");
        EXPECT_TRUE(made->SNMP_Devices_Dict().empty());
        EXPECT_FALSE(made->hasDiscoveryTimer());
    }
}

TEST_F(SnmpManagerTest, ScanSwitchedOffWhileAStepIsPendingStaysOff)
{
    startScan(manager(), "10.0.0.1", "10.0.0.50");
    // Steps at 0 s and 0.3 s have run; the one due at 0.6 s is still waiting.
    loop.advance(0.35);  // two addresses taken, the third step pending
    ASSERT_TRUE(manager().hasPendingScanStep());
    // Switching the scan off cancels the waiting step and stores the scan state as off, but keeps
    // the stored address texts.
    manager().scanSwitch(false);
    EXPECT_FALSE(manager().hasPendingScanStep());
    EXPECT_EQ(listener.statusLines.back(), "IP SNMP Scanning stopped");
    loop.advance(400.0);
    EXPECT_EQ(checkedAddresses(listener).size(), 2u);
    EXPECT_FALSE(manager().hasDiscoveryTimer());
    EXPECT_EQ(settings.scanState, false);
    EXPECT_EQ(settings.texts.startingSNMPDiscoverIP, "10.0.0.1");
}

TEST_F(SnmpManagerTest, NextPassStartsADiscoveryIntervalAfterThePassAndKeepsDevicesThatAnswered)
{
    manager().setRouterDiscoveryInterval(10.0);
    startScan(manager(), "10.0.0.1", "10.0.0.2");
    discover("10.0.0.1", "gateway", {"eth0"});
    const std::size_t polls = agents["10.0.0.1"].sent.size();
    ASSERT_TRUE(loop.advanceUntil([&] { return agents["10.0.0.1"].sent.size() > polls; }, 1.0));
    agents.reply("10.0.0.1", pollReply("1", 100, 1, 1));  // polls every 2 s from now on
    loop.advance(5.0);
    ASSERT_EQ(listener.forgotten, std::vector<std::string>{"10.0.0.2"});
    ASSERT_TRUE(manager().hasDiscoveryTimer());
    const std::size_t checksBefore = checkedAddresses(listener).size();
    loop.advance(6.0);
    // The second pass skips the address in use and probes the dropped one again.
    const auto checks = checkedAddresses(listener);
    EXPECT_EQ(std::vector<std::string>(checks.begin() + static_cast<long>(checksBefore), checks.end()),
              std::vector<std::string>{"10.0.0.2"});
    EXPECT_NE(manager().deviceForAddress("10.0.0.1"), nullptr);
}

// Tags 0 to 4 choose the step; 5, -1 and no stored tag all fall back to 0.3 s.
TEST_F(SnmpManagerTest, ScanRateTagsChooseTheStepBetweenAddresses)
{
    const struct {
        std::int64_t tag;
        double rate;
    } cases[] = {{0, 0.5}, {1, 0.3}, {2, 0.1}, {3, 0.03}, {4, 0.01}, {5, 0.3}, {-1, 0.3}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(KZ_SNMP_Manager::scanRateForTag(c.tag), c.rate) << c.tag;
        settings.scanRateTag = c.tag;
        // A new manager reads the stored tag when it is built.
        EXPECT_DOUBLE_EQ(makeManager()->SNMPScanRate(), c.rate) << c.tag;
    }
    settings.scanRateTag.reset();
    EXPECT_DOUBLE_EQ(makeManager()->SNMPScanRate(), 0.3);

    // The popup choice is stored at once, so later managers use it too.
    manager().handleSNMPScanRatePopup(2);
    EXPECT_EQ(settings.scanRateTag, 2);
    const Date start = loop.now();
    startScan(manager(), "10.0.0.1", "10.0.0.3");
    // At 0.1 s per step the three addresses come at 0, 0.1 and 0.2 s, all before 0.25 s.
    loop.advance(0.25);
    EXPECT_EQ(checkedAddresses(listener).size(), 3u);
    loop.advance(0.5);
    ASSERT_EQ(agents["10.0.0.3"].sent.size(), 1u);
    // The third address asks 0.5 s after it is made: 0.2 + 0.5 = 0.7 s.
    EXPECT_NEAR(agents["10.0.0.3"].sent[0].when.timeIntervalSince(start), 0.2 + 0.5, 1e-6);
}

TEST_F(SnmpManagerTest, StopDropsScannedDevicesAndKeepsManualOnesListedAndIdle)
{
    // Stored before manager() is first called, since manual records are read when the manager is
    // built.
    storeManualDevice("10.0.0.9", "2");
    startScan(manager(), "10.0.0.1", "10.0.0.1");
    loop.advance(0.1);
    discover("10.0.0.1", "gateway", {"eth0"});
    ASSERT_EQ(manager().masterSNMP_InterfaceList().size(), 2u);
    EXPECT_EQ(settings.state, true);

    // Off drops scanned devices but keeps manual ones listed, with no request timer, so nothing is
    // sent for 60 s.
    manager().onOffSwitch(false);
    EXPECT_EQ(settings.state, false);
    EXPECT_EQ(listener.statusLines.back(), "SNMP Monitoring Off");
    EXPECT_FALSE(manager().snmpStatus());
    ASSERT_EQ(manager().masterSNMP_InterfaceList().size(), 1u);
    EXPECT_EQ(manager().masterSNMP_InterfaceList()[0]->ip_InterfaceNumber(), "10.0.0.9#2");
    EXPECT_EQ(manager().deviceForAddress("10.0.0.1"), nullptr);
    KZ_SNMP_Device* manual = manager().deviceForAddress("10.0.0.9");
    ASSERT_NE(manual, nullptr);
    EXPECT_FALSE(manual->hasRequestTimer());
    const std::size_t sent = agents["10.0.0.9"].sent.size();
    loop.advance(60.0);
    EXPECT_EQ(agents["10.0.0.9"].sent.size(), sent);

    // On again: the manual device starts over at its name.
    manager().onOffSwitch(true);
    // Switched on again, the manual device asks after 0.5 s, and its request is the same one
    // discovery begins with.
    loop.advance(0.5);
    ASSERT_EQ(agents["10.0.0.9"].sent.size(), sent + 1);
    EXPECT_EQ(agents["10.0.0.9"].sent.back().oids, std::vector<std::string>{"6.1.2.1.1.5.0"});
}

TEST_F(SnmpManagerTest, DelayedAutoStartLoadsTheStoredSettingsAndStartsFiveSecondsLater)
{
    storeManualDevice("10.0.0.9");
    settings.state = true;
    settings.scanState = true;
    settings.texts = {"10.0.0.1", "10.0.0.1", "private", "1161"};
    // Both switch states show as on at once, but the first checks only come after 5 s: between
    // 4.99 and 5.01 s, manual address first.
    manager().delayedAutoStart();
    EXPECT_TRUE(manager().snmpStatus());
    EXPECT_TRUE(manager().snmpScanStatus());
    loop.advance(4.99);
    EXPECT_TRUE(checkedAddresses(listener).empty());
    loop.advance(0.02);
    EXPECT_EQ(checkedAddresses(listener), (std::vector<std::string>{"10.0.0.9", "10.0.0.1"}));
    loop.advance(0.5);
    // The scanned device uses the stored community and port, not the defaults.
    EXPECT_EQ(agents["10.0.0.1"].community, "private");
    EXPECT_EQ(agents["10.0.0.1"].port, 1161);
}

TEST_F(SnmpManagerTest, ManualDevicesComeFromTheirStoredRecordsWithTheStoredProperties)
{
    // Two records for one address become one device with two interfaces; "broken" is skipped.
    storeManualDevice("10.0.0.9", "3", 1161);
    storeManualDevice("10.0.0.9", "1", 1161);
    settings.manualList["broken"] = pl::Dict{{"ipAddress", "10.0.0.8"}};  // not four entries
    host.properties["10.0.0.9"] = pl::Dict{{"deviceType", "SNMP_Device"}, {"deviceCustomName", "Basement"}};
    host.properties["10.0.0.9#3"] =
        pl::Dict{{"deviceType", "SNMP_Interface"}, {"interfaceCustomName", "Uplink"}, {"invertInOut", "1"}};
    host.properties["10.0.0.9#1"] = pl::Dict{{"interfaceCustomName", "x"}};  // too short to count

    EXPECT_EQ(manager().SNMP_Devices_Dict().size(), 1u);
    KZ_SNMP_Device* device = manager().deviceForAddress("10.0.0.9");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->deleteProof);
    // The device's name stays "-" until discovery answers, while its custom name comes from the
    // stored properties.
    EXPECT_EQ(device->name, "-");
    EXPECT_EQ(device->customName, "Basement");
    EXPECT_TRUE(device->userAssignedName);
    EXPECT_EQ(device->port(), 1161);
    EXPECT_EQ(manager().manuallyAddedIP_Interfaces().size(), 2u);

    SNMP_Interface* uplink = manager().SNMP_InterfaceForKey("10.0.0.9#3");
    ASSERT_NE(uplink, nullptr);
    EXPECT_TRUE(uplink->invertInOut);
    // The display name is "device custom name : interface custom name", falling back to the row
    // key when the interface has no custom name.
    EXPECT_EQ(uplink->displayName(), "Basement : Uplink");
    EXPECT_EQ(host.names["10.0.0.9#3"], "Basement : Uplink");
    SNMP_Interface* first = manager().SNMP_InterfaceForKey("10.0.0.9#1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->displayName(), "Basement : 10.0.0.9#1");
    EXPECT_FALSE(first->invertInOut);
    // Lookups need a full "address#interface" key; an unknown interface and a bare address both
    // return null.
    EXPECT_EQ(manager().SNMP_InterfaceForKey("10.0.0.9#7"), nullptr);
    EXPECT_EQ(manager().SNMP_InterfaceForKey("10.0.0.9"), nullptr);
}

TEST_F(SnmpManagerTest, RowsGoRightAfterTheirPositionUnlessThatIsTheFirstOrTheLastRow)
{
    storeManualDevice("10.0.0.1");
    storeManualDevice("10.0.0.2");
    storeManualDevice("10.0.0.3");
    KZ_SNMP_Device& device = *manager().deviceForAddress("10.0.0.2");
    auto keys = [&] {
        std::vector<std::string> list;
        for (const SNMP_Interface* row : manager().masterSNMP_InterfaceList()) list.push_back(row->ip_InterfaceNumber());
        return list;
    };
    ASSERT_EQ(keys(), (std::vector<std::string>{"10.0.0.1#1", "10.0.0.2#1", "10.0.0.3#1"}));
    // Position 1 is the second row, so the new row goes right after it, at index 2.
    device.deployInterface("5", 1);
    EXPECT_EQ(keys(), (std::vector<std::string>{"10.0.0.1#1", "10.0.0.2#1", "10.0.0.2#5", "10.0.0.3#1"}));
    device.deployInterface("6", 0);  // position 0 appends
    // After the "6" row there are five rows, so position 4 is the last one and the row is
    // appended.
    device.deployInterface("7", 4);  // so does the last row's position
    EXPECT_EQ(keys(), (std::vector<std::string>{"10.0.0.1#1", "10.0.0.2#1", "10.0.0.2#5", "10.0.0.3#1", "10.0.0.2#6",
                                                "10.0.0.2#7"}));
}

TEST_F(SnmpManagerTest, SampleIntervalReachesOnlyDevicesThatHaveNone)
{
    storeManualDevice("10.0.0.9");
    KZ_SNMP_Device& manual = *manager().deviceForAddress("10.0.0.9");
    EXPECT_EQ(manual.sampleIntervalInSeconds, 0.0);
    // Only devices still at 0 take the new interval; the manager's own value changes every time.
    manager().setSampleInterval(2.0);
    EXPECT_EQ(manual.sampleIntervalInSeconds, 2.0);
    manager().setSampleInterval(5.0);
    EXPECT_EQ(manual.sampleIntervalInSeconds, 2.0);
    EXPECT_EQ(manager().sampleIntervalInSeconds(), 5.0);
    // A scan gives its devices 2 s, whatever the manager had.
    startScan(manager(), "10.0.0.1", "10.0.0.1");
    // The scan's first address has a device as soon as the scan starts, already set to 2 s.
    EXPECT_EQ(manager().deviceForAddress("10.0.0.1")->sampleIntervalInSeconds, 2.0);
}

}  // namespace
}  // namespace vantorel::test
