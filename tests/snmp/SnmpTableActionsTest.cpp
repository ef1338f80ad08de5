// The device table's operations in virtual time: manual devices, the interface and plot
// columns, deleting rows, the property panel and the router profile review.
#include <gtest/gtest.h>

#include "SnmpManagerFixture.h"

namespace vantorel::test {
namespace {

std::vector<std::string> tableKeys(const KZ_SNMP_Manager& manager)
{
    std::vector<std::string> keys;
    for (const SNMP_Interface* row : manager.masterSNMP_InterfaceList()) keys.push_back(row->ip_InterfaceNumber());
    return keys;
}

// A scan over one address, with monitoring switched on first.
void startScan(KZ_SNMP_Manager& manager, const std::string& address)
{
    manager.scanTexts = {address, address, "public", "161"};
    manager.onOffSwitch(true);
    manager.scanSwitch(true);
}

TEST_F(SnmpManagerTest, AddedDeviceIsStoredAndListedAgainAfterARelaunch)
{
    // The port text "1161" is stored as a number; the interface defaults to "1".
    EXPECT_TRUE(manager().addIPManually("192.168.1.1", "secret", "1161"));
    EXPECT_TRUE(dialogs.alerts.empty());
    KZ_SNMP_Device* device = manager().deviceForAddress("192.168.1.1");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->deleteProof);
    EXPECT_EQ(device->name, "-");
    EXPECT_EQ(tableKeys(manager()), std::vector<std::string>{"192.168.1.1#1"});
    EXPECT_EQ(manager().statusForRow(0), "Manually Added");
    const pl::Dict expected{
        {"ipAddress", "192.168.1.1"}, {"communityString", "secret"}, {"port", 1161}, {"interfaceString", "1"}};
    ASSERT_TRUE(settings.manualList.contains("192.168.1.1#1"));
    EXPECT_EQ(settings.manualList.at("192.168.1.1#1"), pl::Value(expected));
    // Monitoring is off: nothing was asked.
    EXPECT_FALSE(agents.contains("192.168.1.1"));

    // Rebuilding the manager reads the stored record again, which stands for a relaunch.
    manager_.reset();
    KZ_SNMP_Device* relaunched = manager().deviceForAddress("192.168.1.1");
    ASSERT_NE(relaunched, nullptr);
    EXPECT_EQ(relaunched->name, "-");
    EXPECT_EQ(relaunched->port(), 1161);
    EXPECT_EQ(relaunched->publicCommunity(), "secret");
    EXPECT_EQ(tableKeys(manager()), std::vector<std::string>{"192.168.1.1#1"});
}

TEST_F(SnmpManagerTest, AddingWhileMonitoringAsksTheNewDeviceAtOnce)
{
    manager().onOffSwitch(true);
    ASSERT_TRUE(manager().addIPManually("10.0.0.5", "public", "161"));
    // With monitoring on, the new device makes its first request 0.5 s after it is added.
    loop.advance(0.5);
    ASSERT_EQ(agents["10.0.0.5"].sent.size(), 1u);
    EXPECT_EQ(agents["10.0.0.5"].sent[0].oids, std::vector<std::string>{"6.1.2.1.1.5.0"});
}

TEST_F(SnmpManagerTest, RejectedManualAddressesShowTheirAlertAndAddNothing)
{
    storeManualDevice("10.0.0.9");
    struct Case {
        const char* address;
        bool closes;
        const char* alert;
    };
    // The result says whether the add window closes: bad addresses keep it open, while a duplicate
    // closes it but still alerts; neither changes the table or the stored list.
    for (const Case& c :
         {Case{"192.168.1", false, "Invalid IP address."}, Case{"192.168.1.256", false, "Invalid IP address."},
          Case{"", false, "Invalid IP address."}, Case{"10.0.0.9", true, "IP address already exists."}}) {
        dialogs.alerts.clear();
        EXPECT_EQ(manager().addIPManually(c.address, "public", "161"), c.closes) << c.address;
        ASSERT_EQ(dialogs.alerts.size(), 1u) << c.address;
        EXPECT_EQ(dialogs.alerts[0].messageText, c.alert);
        EXPECT_EQ(tableKeys(manager()), std::vector<std::string>{"10.0.0.9#1"});
        EXPECT_EQ(settings.manualList.size(), 1u);
    }
}

TEST_F(SnmpManagerTest, ChoosingAnInterfaceCopiesTheManualRecordAndAddsTheRowAfterTheChosenOne)
{
    storeManualDevice("10.0.0.1");
    storeManualDevice("10.0.0.2");
    storeManualDevice("10.0.0.3");
    ASSERT_EQ(tableKeys(manager()), (std::vector<std::string>{"10.0.0.1#1", "10.0.0.2#1", "10.0.0.3#1"}));
    manager().chooseInterface(1, "3");
    EXPECT_EQ(tableKeys(manager()), (std::vector<std::string>{"10.0.0.1#1", "10.0.0.2#1", "10.0.0.2#3", "10.0.0.3#1"}));
    ASSERT_TRUE(settings.manualList.contains("10.0.0.2#3"));
    const pl::Dict& copy = *settings.manualList.at("10.0.0.2#3").asDict();
    EXPECT_EQ(copy.at("interfaceString"), pl::Value("3"));
    EXPECT_EQ(copy.at("ipAddress"), pl::Value("10.0.0.2"));
    EXPECT_EQ(copy.size(), 4u);
    // The same interface again adds no second row.
    manager().chooseInterface(1, "3");
    EXPECT_EQ(tableKeys(manager()).size(), 4u);
}

TEST_F(SnmpManagerTest, ChoosingAnInterfaceOfAScannedDeviceStoresNoRecord)
{
    startScan(manager(), "10.0.0.1");
    loop.advance(0.1);
    discover("10.0.0.1", "gateway", {"eth0", "eth1"});
    // The row's name comes from the walk: ifDescr 2 was "eth1"; a scanned device stores nothing in
    // the manual list.
    manager().chooseInterface(0, "2");
    EXPECT_EQ(tableKeys(manager()), (std::vector<std::string>{"10.0.0.1#1", "10.0.0.1#2"}));
    EXPECT_EQ(manager().masterSNMP_InterfaceList()[1]->interfaceName, "eth1");
    EXPECT_TRUE(settings.manualList.empty());
}

TEST_F(SnmpManagerTest, PlotColumnPausesAndResumesTheRow)
{
    startScan(manager(), "10.0.0.1");
    loop.advance(0.1);
    discover("10.0.0.1", "gateway", {"eth0"});
    // Pausing the only row leaves the device with nothing to ask for, so no requests go out for 10
    // s.
    manager().setPlot(0, false);
    const SNMP_Interface& row = *manager().masterSNMP_InterfaceList()[0];
    EXPECT_TRUE(row.monitoringUserPaused);
    EXPECT_EQ(manager().statusForRow(0), "Paused");
    // Every row paused: the device stops asking.
    const std::size_t sent = agents["10.0.0.1"].sent.size();
    loop.advance(10.0);
    EXPECT_EQ(agents["10.0.0.1"].sent.size(), sent);
    // Resuming marks the row "Resuming", and a request follows within 0.1 s.
    manager().setPlot(0, true);
    EXPECT_FALSE(row.monitoringUserPaused);
    EXPECT_EQ(manager().statusForRow(0), "Resuming");
    loop.advance(0.1);
    EXPECT_EQ(agents["10.0.0.1"].sent.size(), sent + 1);
}

TEST_F(SnmpManagerTest, DeletingRowsForgetsTheirKeysAndTheLastRowTakesTheDevice)
{
    storeManualDevice("10.0.0.1", "1");
    storeManualDevice("10.0.0.1", "2");
    storeManualDevice("10.0.0.2", "1");
    host.properties["10.0.0.1#2"] = pl::Dict{{"deviceType", "SNMP_Interface"}, {"interfaceCustomName", "Uplink"}};
    ASSERT_EQ(tableKeys(manager()).size(), 3u);
    const std::vector<std::string> before = tableKeys(manager());
    // Rows 0 and 2 of three.
    manager().tableViewDeleteKey({0, 2});
    ASSERT_EQ(tableKeys(manager()), std::vector<std::string>{before[1]});
    for (const std::size_t gone : {0u, 2u}) {
        EXPECT_FALSE(settings.manualList.contains(before[gone])) << before[gone];
        EXPECT_FALSE(host.names.contains(before[gone])) << before[gone];
        EXPECT_FALSE(host.properties.contains(before[gone])) << before[gone];
    }
    EXPECT_EQ(settings.manualList.size(), 1u);

    const std::string address = before[1].substr(0, before[1].find('#'));
    // Deleting a device's last row removes the device too.
    manager().tableViewDeleteKey({0});
    EXPECT_TRUE(tableKeys(manager()).empty());
    EXPECT_EQ(manager().deviceForAddress(address), nullptr);
    EXPECT_TRUE(settings.manualList.empty());
    loop.advance(0.1);  // the forgotten devices go once the current work is done
}

TEST_F(SnmpManagerTest, PropertyPanelShowsTheRowAndSavesOnlyWhatCounts)
{
    storeManualDevice("10.0.0.9", "2", 161);
    // An empty selection gives no properties; with no name learned, the interface name shows the
    // row key.
    const std::optional<SnmpRowProperties> shown = manager().editSNMPDeviceProperties({0});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->ipAddress, "10.0.0.9");
    EXPECT_EQ(shown->interfaceNumber, "2");
    EXPECT_EQ(shown->interfaceName, "10.0.0.9#2");
    EXPECT_EQ(shown->port, "161");
    EXPECT_FALSE(manager().editSNMPDeviceProperties({}));

    SnmpRowProperties fields = *shown;
    // Saving stores only what counts: the one-character device name is ignored, and the port
    // change is stored as deviceCustomPort.
    fields.deviceCustomName = "B";  // one character: left alone
    fields.interfaceCustomName = "Uplink";
    fields.port = "1161";
    fields.invertInOut = true;
    manager().saveEditedSNMPDeviceProperties(fields);
    KZ_SNMP_Device& device = *manager().deviceForAddress("10.0.0.9");
    const SNMP_Interface& row = *manager().masterSNMP_InterfaceList()[0];
    EXPECT_EQ(device.customName, "");
    EXPECT_EQ(device.port(), 1161);
    EXPECT_TRUE(row.invertInOut);
    EXPECT_EQ(row.displayName(), "- : Uplink");
    EXPECT_EQ(host.properties.at("10.0.0.9"),
              pl::Value(pl::Dict{{"deviceType", "SNMP_Device"}, {"deviceCustomPort", "1161"}}));
    EXPECT_EQ(
        host.properties.at("10.0.0.9#2"),
        pl::Value(pl::Dict{{"deviceType", "SNMP_Interface"}, {"interfaceCustomName", "Uplink"}, {"invertInOut", "1"}}));
    // Saving renames the row in the host once, using the new display name.
    ASSERT_EQ(host.renames.size(), 1u);
    EXPECT_EQ(host.renames[0], std::make_pair(std::string("10.0.0.9#2"), std::string("- : Uplink")));

    // The same port again is no change and records none.
    fields.deviceCustomName = "Basement";
    // The device record is rewritten whole: the port now equals the device's port and is left out,
    // so only the custom name remains.
    manager().saveEditedSNMPDeviceProperties(fields);
    EXPECT_EQ(device.customName, "Basement");
    EXPECT_EQ(host.properties.at("10.0.0.9"),
              pl::Value(pl::Dict{{"deviceType", "SNMP_Device"}, {"deviceCustomName", "Basement"}}));
    EXPECT_EQ(row.displayName(), "Basement : Uplink");
}

TEST_F(SnmpManagerTest, RouterProfileReviewNeedsRecordedReplies)
{
    storeManualDevice("10.0.0.9");
    // Never asked: no requestor, nothing recorded.
    EXPECT_FALSE(manager().postRouterResponsesForSelectedTableDevice({0}, true));
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "Router is not responding");

    manager().onOffSwitch(true);
    loop.advance(0.5);
    // After 0.5 s with monitoring on, the device has a channel that holds the recorded replies.
    ASSERT_NE(agents["10.0.0.9"].channel, nullptr);
    agents["10.0.0.9"].channel->recorded = {{"10.0.0.9,1.3.6.1.2.1.1.5.0", "<3082>"}};
    for (const bool force : {true, false}) {
        const std::optional<SnmpRouterReview> review = manager().postRouterResponsesForSelectedTableDevice({0}, force);
        ASSERT_TRUE(review) << force;
        // The command line is built from the device's community and address; the text lists the
        // recorded replies as quoted key : value pairs.
        EXPECT_EQ(review->commandLine, "snmpwalk -c public -O n 10.0.0.9");
        EXPECT_EQ(review->text, "{\n  \"10.0.0.9,1.3.6.1.2.1.1.5.0\" : \"<3082>\"\n}");
    }
    // A device known to report traffic needs the forced review.
    manager().deviceForAddress("10.0.0.9")->anyNonZeroTrafficDataEverReceived = true;
    // Once traffic has been seen, the review needs force; without it the alert explains why.
    EXPECT_FALSE(manager().postRouterResponsesForSelectedTableDevice({0}, false));
    EXPECT_EQ(dialogs.alerts.back().messageText, "Router Monitoring in Progress");
    EXPECT_TRUE(manager().postRouterResponsesForSelectedTableDevice({0}, true));
}

// The review of 10.0.0.9's one recorded reply, as sendRouterProfile sends it.
constexpr const char* kReviewedReport = "{\n  \"10.0.0.9,1.3.6.1.2.1.1.5.0\" : \"<3082>\"\n}";

// Answers completes the request with the case's status and body, Unreachable fails it, and
// Unconfigured clears the alert server URL so no request is made.
enum class ReportServer { Answers, Unreachable, Unconfigured };
struct ReportCase {
    const char* name;
    ReportServer server;
    int status;
    const char* body;
    bool sent;
};

// Lets gtest print a case by its name.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

class SnmpRouterProfileTest : public SnmpManagerTest, public ::testing::WithParamInterface<ReportCase> {
protected:
    // Runs a forced review of one recorded reply, which sendRouterProfile needs before it sends
    // anything.
    void reviewManualDevice()
    {
        storeManualDevice("10.0.0.9");
        manager().onOffSwitch(true);
        loop.advance(0.5);
        agents["10.0.0.9"].channel->recorded = {{"10.0.0.9,1.3.6.1.2.1.1.5.0", "<3082>"}};
        ASSERT_TRUE(manager().postRouterResponsesForSelectedTableDevice({0}, true));
        EXPECT_EQ(manager().reviewedRouterProfile(), kReviewedReport);
    }
};

TEST_P(SnmpRouterProfileTest, ReportGoesOutOnceAndAnAlertSaysHowItEnded)
{
    const ReportCase& c = GetParam();
    if (c.server == ReportServer::Unconfigured) alertServer.url = "";
    reviewManualDevice();

    manager().sendRouterProfile("Maker & Co", "R 7", "me@example.test");
    // Only a configured server gets a request; without one the failure alert still comes.
    const std::size_t requests = c.server == ReportServer::Unconfigured ? 0 : 1;
    ASSERT_EQ(http.count(), requests);
    if (requests == 1) {
        const HttpRequest& request = http.request(0);
        EXPECT_EQ(request.method, HttpMethod::Post);
        EXPECT_EQ(request.url, "http://alerts.test/rrpt.php");
        // The reviewed text, then make, model and address, each escaped, in that order.
        EXPECT_EQ(request.body, "rrpt=%7B%0A%20%20%2210.0.0.9%2C1.3.6.1.2.1.1.5.0%22%20%3A%20%22%3C3082%3E%22%0A%7D"
                                "&rmak=Maker%20%26%20Co&rmod=R%207&addr=me%40example.test&");
    }
    // Never inside the call: the alert comes on a later turn, whatever the outcome.
    EXPECT_TRUE(dialogs.alerts.empty());
    // Only status 200 with the exact body "Mail Sent." counts as sent; "Mail Sent" or status 500
    // fail.
    if (c.server == ReportServer::Answers) http.complete(0, c.status, c.body);
    if (c.server == ReportServer::Unreachable) http.fail(0, "connection refused");
    // The outcome alert is shown only once the loop runs its pending work.
    loop.runPending();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    if (c.sent) {
        EXPECT_EQ(dialogs.alerts[0].messageText, "Sent successfully!");
        EXPECT_EQ(dialogs.alerts[0].informativeText,
                  "Router profile sent, you can follow up via email at support@vantorel.example");
    } else {
        EXPECT_EQ(dialogs.alerts[0].messageText, "Error: Not Sent");
        EXPECT_EQ(dialogs.alerts[0].informativeText,
                  "There was a problem sending the router profile.  You can also copy & paste it and email it to: "
                  "support@vantorel.example");
    }
    // One attempt: nothing is retried.
    loop.advance(600.0);
    EXPECT_EQ(http.count(), requests);
    EXPECT_EQ(dialogs.alerts.size(), 1u);
}

// The lambda turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(Outcomes, SnmpRouterProfileTest,
                         ::testing::Values(ReportCase{"Taken", ReportServer::Answers, 200, "Mail Sent.", true},
                                           ReportCase{"AnotherBody", ReportServer::Answers, 200, "Mail Sent", false},
                                           ReportCase{"AnotherStatus", ReportServer::Answers, 500, "Mail Sent.", false},
                                           ReportCase{"TransportError", ReportServer::Unreachable, 0, "", false},
                                           ReportCase{"NoServerConfigured", ReportServer::Unconfigured, 0, "", false}),
                         [](const ::testing::TestParamInfo<ReportCase>& param) { return param.param.name; });

// With no review, sending does nothing and shows no alert.
TEST_F(SnmpRouterProfileTest, NothingIsSentBeforeAReview)
{
    storeManualDevice("10.0.0.9");
    manager().sendRouterProfile("Maker", "Model", "me@example.test");
    loop.advance(1.0);
    EXPECT_EQ(http.count(), 0u);
    EXPECT_TRUE(dialogs.alerts.empty());
}

TEST_F(SnmpRouterProfileTest, ReportUnderWayIsCancelledWithTheManager)
{
    reviewManualDevice();
    manager().sendRouterProfile("Maker", "Model", "me@example.test");
    ASSERT_EQ(http.count(), 1u);
    // Destroying the manager cancels its exchange still under way, and no alert follows.
    manager_.reset();
    EXPECT_TRUE(http.exchange(0).cancelled);
    loop.advance(1.0);
    EXPECT_TRUE(dialogs.alerts.empty());
}

}  // namespace
}  // namespace vantorel::test
