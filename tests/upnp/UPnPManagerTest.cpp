/*
 * Tests KZ_UPnP_Manager from end to end on the fixture's fakes. Scanning opens a socket and
 * multicasts the search, and datagrams carrying a LOCATION create one device per host:port key.
 * Descriptions are fetched one at a time, and a described gateway starts polling its counters.
 * Further tests cover dropping gateways that never answered, per-tick status collection, failures,
 * status logging, stopping, delayed auto-start, bad datagrams and the table's edit and delete
 * actions. Time moves only through the VirtualRunLoop, and HTTP requests are answered by index.
 */
#include "upnp/KZ_UPnP_Manager.h"

#include <gtest/gtest.h>

#include "upnp/UPnPText.h"
#include "UPnPFakes.h"

namespace vantorel::test {
namespace {

constexpr const char* kLocation = "http://192.168.1.1:5000/rootDesc.xml";
// Devices are keyed by host:port taken from the LOCATION URL.
constexpr const char* kKey = "192.168.1.1:5000";

class UPnPManagerTest : public ::testing::Test, protected UPnPManagerFixture {
protected:
    // Started, one gateway found and described; its first in request is under way.
    KZ_UPnP_Device& describedGateway()
    {
        // After the description answer, the newest request is the gateway's first method-1 in
        // request, which answerTotal then completes.
        manager.scanButton(true);
        network.open->deliver(ssdpAnswer(kLocation));
        http.complete(http.lastIndex(), 200, gatewayDescription());
        return *manager.deviceForKey(kKey);
    }
    void answerTotal(const char* element, std::int64_t total)
    {
        http.complete(http.lastIndex(), 200, totalAnswer(element, total));
    }
    bool logged(const std::string& line) const
    {
        return std::find(events.lines.begin(), events.lines.end(), line) != events.lines.end();
    }
};

TEST_F(UPnPManagerTest, StartSendsTheSearchAndRepeatsItEveryDiscoveryInterval)
{
    manager.setRouterDiscoveryInterval(120.0);
    manager.scanButton(true);
    EXPECT_TRUE(settings.on);
    ASSERT_NE(network.open, nullptr);
    EXPECT_TRUE(network.open->receiving);
    ASSERT_EQ(network.sent.size(), 1u);
    // The search goes to the standard SSDP multicast group and port.
    EXPECT_EQ(network.sent[0].text, ssdpSearchText());
    EXPECT_EQ(network.sent[0].host, "239.255.255.250");
    EXPECT_EQ(network.sent[0].port, 1900);
    // With a 120 s interval the second search goes out between 119.9 s and 120.1 s.
    loop.advance(119.9);
    EXPECT_EQ(network.sent.size(), 1u);
    loop.advance(0.2);
    EXPECT_EQ(network.sent.size(), 2u);
}

TEST_F(UPnPManagerTest, BindFailureShowsTheAlertAndSearchesNothing)
{
    network.bindError = "Address already in use";
    manager.scanButton(true);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "The UPnP port (1900) in use by another app.");
    EXPECT_TRUE(network.sent.empty());
    // After a bind failure no discovery cycle sends anything, even 600 s later.
    loop.advance(600.0);
    EXPECT_TRUE(network.sent.empty());
}

TEST_F(UPnPManagerTest, ThreeDatagramsWithOneLocationGiveOneDeviceAndOneFetch)
{
    manager.scanButton(true);
    network.open->deliver(ssdpAnswer(kLocation, "upnp:rootdevice"));
    network.open->deliver(ssdpAnswer(kLocation, "urn:schemas-upnp-org:device:InternetGatewayDevice:1"));
    network.open->deliver(ssdpAnswer(kLocation, "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1"));
    // Three answers for one location make one device and one description fetch. It is a GET with a
    // 20 s timeout that bypasses the cache.
    EXPECT_EQ(manager.UPnP_Devices.size(), 1u);
    EXPECT_EQ(manager.UPnP_DevicesToDisplayIP_Array, std::vector<std::string>{kKey});
    ASSERT_EQ(http.count(), 1u);
    EXPECT_EQ(http.request(0).url, kLocation);
    EXPECT_EQ(http.request(0).method, HttpMethod::Get);
    EXPECT_DOUBLE_EQ(http.request(0).timeout, 20.0);
    EXPECT_TRUE(http.request(0).bypassCache);
    EXPECT_EQ(manager.userFacingDiscoveryLog(), std::string("Device Detected: ") + kKey + "\n");
    const KZ_UPnP_Device& device = *manager.deviceForKey(kKey);
    EXPECT_EQ(device.name, "Unknown device");
    // Before its description arrives the device has the placeholder name, and its status says it
    // answers discovery but not commands.
    EXPECT_EQ(device.userVisibleStatusString(), "🚫 Answers UPnP, not commands");
    EXPECT_EQ(device.routerResponsesDict.at(std::string(kKey) + ": UPnP UDP Discovery Response"),
              ssdpAnswer(kLocation, "upnp:rootdevice"));
    EXPECT_TRUE(device.upnpDebuggingDeviceDiscoveryResponseHEX.starts_with("<48545450 "));
}

TEST_F(UPnPManagerTest, DescriptionsAreFetchedOneAtATimeInOrder)
{
    manager.scanButton(true);
    network.open->deliver(ssdpAnswer("http://10.0.0.1:80/a.xml"));
    network.open->deliver(ssdpAnswer("http://10.0.0.2:80/b.xml"));
    network.open->deliver(ssdpAnswer("http://10.0.0.3:80/c.xml"));
    ASSERT_EQ(http.count(), 1u);
    // A failed fetch is skipped and the next queued location is fetched, so only one description
    // is ever in flight.
    http.fail(0, "refused");  // skipped, the next one follows
    ASSERT_EQ(http.count(), 2u);
    EXPECT_EQ(http.request(1).url, "http://10.0.0.2:80/b.xml");
    EXPECT_EQ(http.activeCount(), 1u);
    http.complete(1, 200, gatewayDescription());
    // The second gateway polls, the third description is fetched.
    EXPECT_EQ(http.request(2).url, "http://10.0.0.2:80/ctl/CmnIfCfg");
    EXPECT_EQ(http.request(3).url, "http://10.0.0.3:80/c.xml");
    // The gateway whose fetch failed stays in the list under its placeholder name.
    EXPECT_EQ(manager.deviceForKey("10.0.0.1:80")->name, "Unknown device");
}

TEST_F(UPnPManagerTest, DescriptionGivesNamesAndTheControlURLWithoutItsSlash)
{
    host.profiles["other"] = pl::Dict{};
    KZ_UPnP_Device& device = describedGateway();
    EXPECT_EQ(device.model, "Gateway 2");
    EXPECT_EQ(device.friendlyName, "Home Gateway");
    EXPECT_EQ(device.manufacturer, "Maker");
    EXPECT_EQ(device.modelDescription, "A gateway");
    EXPECT_EQ(device.name, "Gateway 2");
    EXPECT_EQ(host.names.at(kKey), "Gateway 2");
    EXPECT_EQ(device.WANControlURL, "ctl/CmnIfCfg");
    EXPECT_TRUE(device.UPnP_DataMonitoringSupportFound);
    // The stored description is titled with the name held at fetch time, before the model name
    // replaced it.
    EXPECT_TRUE(device.routerResponsesDict.at(std::string(kKey) + ": UPnP Description")
                    .starts_with("UPnP Description File For: Unknown device\n\n <?xml"));
    // Polling started by method 1.
    EXPECT_EQ(http.last().url, "http://192.168.1.1:5000/ctl/CmnIfCfg");
}

TEST_F(UPnPManagerTest, ControlURLVariants)
{
    struct Case {
        std::string description;
        std::string controlURL;
        bool supportFound;
        bool polls;
        std::string status;
    } cases[] = {
        {gatewayDescription("/upnp/control/WANCommonIFC1"), "upnp/control/WANCommonIFC1", true, true, ""},
        {gatewayDescription("upnp/control/x"), "upnp/control/x", true, true, ""},
        // Service without a control URL.
        {"<root><service><serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
         "</service></root>",
         "", false, true, "Data monitoring support not found"},
        // No such service: polling is still tried (and finds no control URL).
        {"<root><modelName>M</modelName></root>", "", false, true, ""},
        // The service is never closed: no polling.
        {"<root><service><serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>"
         "<controlURL>/c</controlURL>",
         "", false, false, ""},
    };
    // Each case gets a fresh fixture, so no device or request carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        UPnPManagerFixture f;
        f.manager.scanButton(true);
        f.network.open->deliver(ssdpAnswer(kLocation));
        f.http.complete(0, 200, c.description);
        const KZ_UPnP_Device& device = *f.manager.deviceForKey(kKey);
        EXPECT_EQ(device.WANControlURL, c.controlURL);
        EXPECT_EQ(device.UPnP_DataMonitoringSupportFound, c.supportFound);
        EXPECT_EQ(f.manager.userFacingDiscoveryLog().find("WANCommonInterfaceConfig not found for: 192.168.1.1:5000\n") !=
                      std::string::npos,
                  !c.supportFound);
        // A poll that found a control URL sends; one without retries in 2 s; none schedules nothing.
        const bool pollingActive = f.http.count() > 1 || device.pollScheduled();
        EXPECT_EQ(pollingActive, c.polls);
        if (!c.status.empty()) {
            EXPECT_NE(std::find(f.events.lines.begin(), f.events.lines.end(),
                                std::string("UPnP 192.168.1.1:5000 status: ") + c.status),
                      f.events.lines.end());
        }
    }
}

TEST_F(UPnPManagerTest, StoredPropertiesApplyAtCreationAndTheCustomNameOutlivesTheDescription)
{
    // These stored properties are read when the device is created, before its description arrives.
    host.profiles[kKey] = pl::Dict{{"deviceType", "UPnP_Device"},
                                   {"deviceCustomName", "Attic router"},
                                   {"UPnPDataInCommand", "GetIn"},
                                   {"UPnPService", "urn:x:service:Y:1"},
                                   {"SOAP7Text", "/>"},
                                   {"invertInOut", "1"}};
    KZ_UPnP_Device& device = describedGateway();
    EXPECT_EQ(device.name, "Attic router");
    EXPECT_EQ(device.profile.UPnPDataInCommand, "GetIn");
    // Commands the profile leaves out keep their defaults.
    EXPECT_EQ(device.profile.UPnPDataOutCommand, "GetTotalBytesSent");
    EXPECT_TRUE(device.invertInOut);
    EXPECT_EQ(http.last().headers.at(1).second, "urn:x:service:Y:1#GetIn");
    // The SOAP7Text value follows the command at the end of the request body.
    EXPECT_TRUE(http.last().body.ends_with("GetIn/>"));
}

TEST_F(UPnPManagerTest, GatewayThatNeverAnswersIsDroppedOnTheEleventhCycle)
{
    manager.setRouterDiscoveryInterval(10.0);
    manager.scanButton(true);
    network.open->deliver(ssdpAnswer(kLocation));
    // The description fetch fails, so this gateway has never answered.
    http.fail(0, "refused");
    loop.advance(10.0 * 10);
    EXPECT_NE(manager.deviceForKey(kKey), nullptr);
    // After ten cycles it is counted unresponsive ten times but kept; the eleventh cycle removes
    // it.
    EXPECT_EQ(manager.deviceForKey(kKey)->unresponsiveForDiscoveryCycles, 10);
    loop.advance(10.0);
    EXPECT_EQ(manager.deviceForKey(kKey), nullptr);
    EXPECT_TRUE(manager.UPnP_DevicesToDisplayIP_Array.empty());
    // Each cycle starts a fresh discovery log, so after the drop it holds only that line, and the
    // next cycle empties it.
    EXPECT_EQ(manager.userFacingDiscoveryLog(), "Cleared unresponsive devices\n");
    EXPECT_TRUE(logged("Cleared unresponsive devices"));
    // The next cycle's log starts afresh.
    loop.advance(10.0);
    EXPECT_EQ(manager.userFacingDiscoveryLog(), "");
}

TEST_F(UPnPManagerTest, GatewayThatAnsweredOnceIsNeverDroppedByTheCycle)
{
    manager.setRouterDiscoveryInterval(10.0);
    describedGateway();
    // One counter answer is enough to keep the gateway through later failed requests across 30
    // cycles.
    answerTotal("NewTotalBytesReceived", 100);
    for (int i = 0; i < 30; ++i) {
        loop.advance(10.0);
        if (http.exchange(http.lastIndex()).active()) http.fail(http.lastIndex(), "slow");
    }
    EXPECT_NE(manager.deviceForKey(kKey), nullptr);
}

TEST_F(UPnPManagerTest, CollectionDeliversEveryDescribedGatewayOnEveryTickPausedOnesIncluded)
{
    manager.setSampleInterval(2.0);
    KZ_UPnP_Device& device = describedGateway();
    EXPECT_EQ(manager.packageDevicesStatus().size(), 1u);
    // Before any counter answer the described gateway is reported with 0.
    EXPECT_EQ(manager.packageDevicesStatus().at(kKey).bytesInLastSample, 0u);

    answerTotal("NewTotalBytesReceived", 1000);
    loop.advance(4.0);
    answerTotal("NewTotalBytesReceived", 3000);
    // Two reads in a row give the same figure: 3000 − 1000 over 4 s, normalized to 2 s, is 1000.
    // Reading does not reset it.
    const auto first = manager.packageDevicesStatus();
    const auto second = manager.packageDevicesStatus();
    ASSERT_EQ(first.count(kKey), 1u);
    EXPECT_EQ(first.at(kKey).bytesInLastSample, 1000u);
    EXPECT_EQ(second.at(kKey).bytesInLastSample, 1000u);
    EXPECT_EQ(second.at(kKey).ip_Interface, kKey);
    EXPECT_EQ(second.at(kKey).deviceName, "Gateway 2");

    // Pausing row 0 keeps the last figure in the collection and stops its requests; resuming sends
    // one request at once.
    manager.setPlotInGraph(0, false);
    EXPECT_TRUE(device.monitoringUserPaused);
    EXPECT_EQ(device.userVisibleStatusString(), "Monitoring paused");
    EXPECT_EQ(manager.packageDevicesStatus().at(kKey).bytesInLastSample, 1000u);
    const std::size_t requests = http.count();
    loop.advance(20.0);
    EXPECT_EQ(http.count(), requests);
    manager.setPlotInGraph(0, true);
    EXPECT_EQ(http.count(), requests + 1);
    EXPECT_EQ(device.userVisibleStatusString(), "Monitoring restarted");

    // A gateway whose description has not come is left out.
    network.open->deliver(ssdpAnswer("http://10.9.9.9:1/x.xml"));
    // The new location makes a second device, but without a description it is left out of the
    // collection.
    EXPECT_EQ(manager.UPnP_Devices.size(), 2u);
    EXPECT_EQ(manager.packageDevicesStatus().size(), 1u);
}

TEST_F(UPnPManagerTest, AfterAFailureTheCollectionDeliversZeroUntilTheNextAnswer)
{
    manager.setSampleInterval(2.0);
    describedGateway();
    answerTotal("NewTotalBytesReceived", 1000);
    loop.advance(2.0);
    answerTotal("NewTotalBytesReceived", 3000);
    loop.runPending();
    answerTotal("NewTotalBytesSent", 500);
    loop.advance(2.0);
    answerTotal("NewTotalBytesReceived", 5000);
    loop.runPending();
    answerTotal("NewTotalBytesSent", 900);
    // In: 3000 − 1000 = 2000 and then 5000 − 3000 = 2000, each over 2 s. Out: 900 − 500 = 400.
    EXPECT_EQ(manager.packageDevicesStatus().at(kKey).bytesInLastSample, 2000u);
    EXPECT_EQ(manager.packageDevicesStatus().at(kKey).bytesOutLastSample, 400u);
    loop.advance(2.0);
    http.fail(http.lastIndex(), "timed out");
    // Every read after the failure gives 0, not only the first.
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(manager.packageDevicesStatus().at(kKey).bytesInLastSample, 0u);
        EXPECT_EQ(manager.packageDevicesStatus().at(kKey).bytesOutLastSample, 0u);
    }
    loop.advance(2.0);
    answerTotal("NewTotalBytesReceived", 9000);  // first total after the failure: delta 0
    EXPECT_EQ(manager.packageDevicesStatus().at(kKey).bytesInLastSample, 0u);
    loop.runPending();
    // The first out total after the failure also gives 0; the next, 1500 − 1000, gives 500.
    answerTotal("NewTotalBytesSent", 1000);
    EXPECT_EQ(manager.packageDevicesStatus().at(kKey).bytesOutLastSample, 0u);
    loop.advance(2.0);
    answerTotal("NewTotalBytesSent", 1500);
    EXPECT_EQ(manager.packageDevicesStatus().at(kKey).bytesOutLastSample, 500u);
    loop.advance(2.0);
    answerTotal("NewTotalBytesReceived", 11000);  // 2000 bytes over 4 s
    EXPECT_EQ(manager.packageDevicesStatus().at(kKey).bytesInLastSample, 1000u);
}

TEST_F(UPnPManagerTest, SixtyOneFailuresForgetTheGateway)
{
    describedGateway();
    answerTotal("NewTotalBytesReceived", 1000);
    loop.advance(2.0);
    answerTotal("NewTotalBytesReceived", 3000);
    // Requests are failed until the gateway is gone, with 200 steps as a cap.
    for (int i = 0; i < 200 && manager.deviceForKey(kKey); ++i) {
        if (http.exchange(http.lastIndex()).active()) http.fail(http.lastIndex(), "refused");
        loop.advance(2.0);
    }
    EXPECT_EQ(manager.deviceForKey(kKey), nullptr);
    // The drop is written both to the discovery log and to the event lines.
    EXPECT_NE(manager.userFacingDiscoveryLog().find("UPnP device dropped: 192.168.1.1:5000\n"), std::string::npos);
    EXPECT_TRUE(logged("UPnP device dropped: 192.168.1.1:5000"));
    EXPECT_TRUE(logged("UPnP 192.168.1.1:5000 status: 🚫 Request to device failed"));
}

TEST_F(UPnPManagerTest, StatusChangesAreReportedOncePerKind)
{
    manager.setSampleInterval(2.0);
    describedGateway();
    answerTotal("NewTotalBytesReceived", 1000);
    for (int i = 0; i < 5; ++i) {
        loop.advance(2.0);
        answerTotal("NewTotalBytesReceived", 3000 + 2000 * i);
        loop.runPending();
        answerTotal("NewTotalBytesSent", 100 + 50 * i);
    }
    std::vector<std::string> statusLines;
    for (const std::string& line : events.lines)
        if (line.starts_with("UPnP 192.168.1.1:5000 status: ")) statusLines.push_back(line);
    // Five cycles with changing totals give only two status lines: the first poll, then the first
    // success. Later successes with new numbers are not logged again.
    ASSERT_EQ(statusLines.size(), 2u);
    EXPECT_EQ(statusLines[0], "UPnP 192.168.1.1:5000 status: 🚫 Mode: 1 Poll: 1");
    EXPECT_TRUE(statusLines[1].starts_with("UPnP 192.168.1.1:5000 status: ✅ In: "));
    EXPECT_TRUE(logged("Device Detected: 192.168.1.1:5000"));
}

TEST_F(UPnPManagerTest, StopDropsEverythingAndStoresTheSwitch)
{
    describedGateway();
    manager.scanButton(false);
    EXPECT_FALSE(settings.on);
    // Stopping stores the switch off, drops all devices, destroys the socket, cancels requests and
    // empties the log; no search follows.
    EXPECT_FALSE(manager.upnpStatus());
    EXPECT_TRUE(manager.UPnP_Devices.empty());
    EXPECT_EQ(network.open, nullptr);
    EXPECT_EQ(http.activeCount(), 0u);
    EXPECT_EQ(manager.userFacingDiscoveryLog(), "");
    loop.advance(600.0);
    EXPECT_EQ(network.sent.size(), 1u);
}

TEST_F(UPnPManagerTest, DelayedAutoStartStartsFiveSecondsLater)
{
    manager.delayedAutoStart();
    // The manager reports itself running and sampling at once, but the first search waits 5 s.
    EXPECT_TRUE(manager.upnpStatus());
    EXPECT_TRUE(manager.samplerIsRunning());
    loop.advance(4.9);
    EXPECT_TRUE(network.sent.empty());
    loop.advance(0.2);
    EXPECT_EQ(network.sent.size(), 1u);
}

TEST_F(UPnPManagerTest, GarbageDatagramsCreateNothing)
{
    manager.scanButton(true);
    // Empty, binary, bare-header, oversized and host-less datagrams all create no device and start
    // no fetch.
    for (const std::string& garbage : {std::string(""), std::string("\xff\xfe\x00\x01", 4), std::string("LOCATION:"),
                                      std::string("location: //"), std::string(2000, 'x'),
                                      std::string("LOCATION: http://:5000/x\r\n")})
        network.open->deliver(garbage);
    EXPECT_TRUE(manager.UPnP_Devices.empty());
    EXPECT_EQ(http.count(), 0u);
}

TEST_F(UPnPManagerTest, TableStatusDeleteAndProperties)
{
    KZ_UPnP_Device& device = describedGateway();
    EXPECT_EQ(manager.nameForRow(0), "Gateway 2");
    // Before any counter answer the row shows the first method-1 poll status.
    EXPECT_EQ(manager.statusForRow(0), "🚫 Mode: 1 Poll: 1");

    manager.editUPnPDeviceProperties({0});
    ASSERT_TRUE(view.panel.has_value());
    EXPECT_EQ(view.panel->deviceKey, kKey);
    EXPECT_EQ(view.panel->WANControlURL, "ctl/CmnIfCfg");
    UPnPDeviceProperties edited = *view.panel;
    edited.name = "Basement";
    edited.profile.UPnPDataOutCommand = "GetOut";
    edited.invertInOut = true;
    // Saving closes the panel, applies name and inversion to the device, stores a 13-key profile
    // under the key and renames the device on the host.
    manager.saveEditedUPnPDeviceProperties(edited);
    EXPECT_FALSE(view.panel.has_value());
    EXPECT_EQ(device.name, "Basement");
    EXPECT_TRUE(device.invertInOut);
    const pl::Dict& stored = *host.profiles.at(kKey).asDict();
    EXPECT_EQ(*stored.at("deviceType").asString(), "UPnP_Device");
    EXPECT_EQ(*stored.at("deviceCustomName").asString(), "Basement");
    EXPECT_EQ(*stored.at("UPnPDataOutCommand").asString(), "GetOut");
    EXPECT_EQ(*stored.at("invertInOut").asString(), "1");
    EXPECT_EQ(stored.size(), 13u);
    EXPECT_EQ(host.renames.back(), std::make_pair(std::string(kKey), std::string("Basement")));

    // Deleting the row removes the device, its stored profile and its name, and cancels its
    // requests.
    manager.tableViewDeleteKey({0});
    EXPECT_TRUE(manager.UPnP_Devices.empty());
    EXPECT_FALSE(host.profiles.contains(kKey));
    EXPECT_FALSE(host.names.contains(kKey));
    EXPECT_EQ(http.activeCount(), 0u);
    // It comes back with the next cycle.
    loop.advance(120.0);
    // A later discovery answer for the same location creates the device again.
    network.open->deliver(ssdpAnswer(kLocation));
    EXPECT_NE(manager.deviceForKey(kKey), nullptr);
}

}  // namespace
}  // namespace vantorel::test
