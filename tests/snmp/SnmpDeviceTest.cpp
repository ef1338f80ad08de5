// One device in virtual time: its state machine, the give-up rules, the counters and the
// collection of samples.
#include <gtest/gtest.h>

#include "SnmpManagerFixture.h"

namespace vantorel::test {
namespace {

using Oids = std::vector<std::string>;

// Helpers over the fixture's virtual loop and fake agents; each one reads agents[ip].sent, the log
// of requests sent to that address, and counts from the log's size at the call.
class SnmpDeviceTest : public SnmpManagerTest {
protected:
    // The requests sent to `ip` from now on, after `seconds`.
    std::vector<Oids> requestsDuring(const std::string& ip, double seconds)
    {
        // The log's size is taken before advancing, so only requests sent during this advance are
        // returned.
        const std::size_t before = agents[ip].sent.size();
        loop.advance(seconds);
        std::vector<Oids> list;
        for (std::size_t i = before; i < agents[ip].sent.size(); ++i) list.push_back(agents[ip].sent[i].oids);
        return list;
    }

    // Runs until the next request to `ip` goes out.
    void nextRequest(const std::string& ip)
    {
        const std::size_t before = agents[ip].sent.size();
        // Stops as soon as one more request is logged, or fails after 200 virtual seconds; as an
        // ASSERT inside a void helper, a failure ends only this helper and the calling test goes
        // on.
        ASSERT_TRUE(loop.advanceUntil([&] { return agents[ip].sent.size() > before; }, 200.0)) << ip;
    }

    // A manual device polling interface `number` of an agent named "agent" with ifDescr "eth0",
    // "eth1", ... up to `count`.
    KZ_SNMP_Device& pollingManualDevice(const std::string& ip, const std::string& number = "1", int count = 2)
    {
        // The row is stored before the switch goes on, so the manager finds it as a manual device;
        // the 2 s sample interval is what the timing checks in the tests below rely on.
        storeManualDevice(ip, number);
        manager().setSampleInterval(2.0);
        manager().onOffSwitch(true);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back("eth" + std::to_string(i));
        // discover answers the whole discovery, the agent's name and then one ifDescr per entry,
        // numbered from 1 in list order, so with the default count interface 1 is eth0 and
        // interface 2 is eth1.
        discover(ip, "agent", names);
        return *manager().deviceForAddress(ip);
    }
};

TEST_F(SnmpDeviceTest, DiscoveryAsksTheNameTheCountAndWalksTheInterfaceNamesOnePerTickThenPolls)
{
    // Manual row number 2, so polling must ask for the counters ending in .2.
    storeManualDevice("10.0.0.1", "2");
    manager().setSampleInterval(2.0);
    manager().onOffSwitch(true);
    KZ_SNMP_Device& device = *manager().deviceForAddress("10.0.0.1");
    EXPECT_EQ(device.currentRequestTimerInterval, 0.5);

    nextRequest("10.0.0.1");
    EXPECT_EQ(manager().masterSNMP_InterfaceList()[0]->userVisibleStatusString(), "Requesting Name..");
    // The sysName reply moves the state from 0 to 1 and becomes the device's model.
    agents.reply("10.0.0.1", sysNameReply("core-switch"));
    EXPECT_EQ(device.interfaceBuildState, 1);
    EXPECT_EQ(device.model, "core-switch");
    nextRequest("10.0.0.1");
    // A count of 3 moves to state 2, the walk; each of the three names is asked for on its own 0.5
    // s tick.
    agents.reply("10.0.0.1", ifNumberReply(3));
    EXPECT_EQ(device.interfaceBuildState, 2);
    for (int i = 1; i <= 3; ++i) {
        nextRequest("10.0.0.1");
        agents.reply("10.0.0.1", ifDescrReply(i, "port" + std::to_string(i)));
    }
    // The tick after the last name sends nothing: it names the rows and moves to polling.
    EXPECT_TRUE(requestsDuring("10.0.0.1", 0.5).empty());
    // In state 3 the row is named from sysName and the ifDescr of its own number (port2), and the
    // same name goes to the host under the row key.
    EXPECT_EQ(device.interfaceBuildState, 3);
    EXPECT_TRUE(device.anyResponseEverReceived);
    EXPECT_EQ(manager().masterSNMP_InterfaceList()[0]->displayName(), "core-switch : port2");
    EXPECT_EQ(host.names["10.0.0.1#2"], "core-switch : port2");

    // sysName and ifNumber are GetRequests; the walk starts at the bare column and then asks for
    // the index of each previous reply, so three names need only the column, .1 and .2.
    const auto sent = agents["10.0.0.1"].sent;
    std::vector<Oids> all;
    for (const auto& s : sent) all.push_back(s.oids);
    EXPECT_EQ(all, (std::vector<Oids>{{"6.1.2.1.1.5.0"},
                                      {"6.1.2.1.2.1.0"},
                                      {"6.1.2.1.2.2.1.2"},
                                      {"6.1.2.1.2.2.1.2.1"},
                                      {"6.1.2.1.2.2.1.2.2"}}));
    std::vector<SnmpPduType> types;
    for (const auto& s : sent) types.push_back(s.type);
    EXPECT_EQ(types, (std::vector<SnmpPduType>{SnmpPduType::GetRequest, SnmpPduType::GetRequest,
                                               SnmpPduType::GetNextRequest, SnmpPduType::GetNextRequest,
                                               SnmpPduType::GetNextRequest}));
    // Every discovery request went out on a 0.5 s tick.
    for (std::size_t i = 1; i < sent.size(); ++i)
        EXPECT_NEAR(sent[i].when.timeIntervalSince(sent[i - 1].when), 0.5, 1e-6);

    // The first poll is one GetRequest of three OIDs, the last two ending in the row number 2.
    const auto polls = requestsDuring("10.0.0.1", 0.5);
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0], (Oids{"6.1.2.1.1.3.0", "6.1.2.1.2.2.1.10.2", "6.1.2.1.2.2.1.16.2"}));
    // The first good poll reply sets the timer to the sample interval.
    agents.reply("10.0.0.1", pollReply("2", 1000, 5000, 6000));
    EXPECT_EQ(device.currentRequestTimerInterval, 2.0);
    // With the timer at 2.0 the next poll comes 2 s after the reply: none in the next 1.99 s, one
    // in the 0.02 s after.
    EXPECT_EQ(requestsDuring("10.0.0.1", 1.99).size(), 0u);
    EXPECT_EQ(requestsDuring("10.0.0.1", 0.02).size(), 1u);
}

TEST_F(SnmpDeviceTest, ScannedDeviceWithoutRowsGetsItsFirstInterfaceThatIsNotALoopbackOnceDiscovered)
{
    // The scanned device has no stored row, so discovery picks one: of lo (1), eth0 (2) and eth1
    // (3) the first non-loopback is number 2.
    manager().scanTexts = {"10.0.0.1", "10.0.0.1", "public", "161"};
    manager().onOffSwitch(true);
    manager().scanSwitch(true);
    discover("10.0.0.1", "gw", {"lo", "eth0", "eth1"});
    ASSERT_EQ(manager().masterSNMP_InterfaceList().size(), 1u);
    EXPECT_EQ(manager().masterSNMP_InterfaceList()[0]->ip_InterfaceNumber(), "10.0.0.1#2");
    EXPECT_EQ(manager().masterSNMP_InterfaceList()[0]->displayName(), "gw : eth0");
}

// What the walk of the ifDescr column asks and learns from agents that number their interfaces
// in different ways, and the row a scanned device gets from it.
TEST_F(SnmpDeviceTest, TheInterfaceWalkFollowsTheAgentsOwnNumbersAndStopsWhereTheAgentSaysOrAtTheCount)
{
    using Learnt = std::map<std::string, std::string>;
    // The walk's GetNextRequests start at this bare column and then carry the index of the
    // previous reply.
    const std::string column = "6.1.2.1.2.2.1.2";
    // In the first case the count of 2 stops the walk after two names although the agent numbers
    // them 1 and 29; in the last, a repeated index 4 ends the walk with one name learnt; with only
    // loopbacks, row 1, the lowest, is chosen.
    const struct {
        const char* name;
        std::uint64_t ifNumber;
        std::vector<SnmpResponse> answers;
        Oids walk;  // the GetNextRequests, in order
        Learnt learnt;
        std::string row;  // the scanned device's row
    } cases[] = {
        {"numbered 1 and 29, as Linux numbers them: the count ends the walk", 2,
         {ifDescrReply(1, "lo"), ifDescrReply(29, "fi_i0")},
         {column, column + ".1"},
         {{"1", "lo"}, {"29", "fi_i0"}},
         "29"},
        {"the column ends before the count", 5,
         {ifDescrReply(1, "lo"), ifDescrReply(3, "eth0"), nextColumnReply(1)},
         {column, column + ".1", column + ".3"},
         {{"1", "lo"}, {"3", "eth0"}},
         "3"},
        {"noSuchName ends the walk", 4,
         {ifDescrReply(2, "eth0"), ifDescrReply(7, "wlan0"), noSuchNameReply("1.3.6.1.2.1.2.2.1.2.7")},
         {column, column + ".2", column + ".7"},
         {{"2", "eth0"}, {"7", "wlan0"}},
         "2"},
        {"more interfaces than the count: the count caps the walk", 2,
         {ifDescrReply(1, "eth0"), ifDescrReply(2, "eth1")},
         {column, column + ".1"},
         {{"1", "eth0"}, {"2", "eth1"}},
         "1"},
        {"numbered 1 to ifNumber as before", 3,
         {ifDescrReply(1, "Loopback0"), ifDescrReply(2, "wan"), ifDescrReply(3, "lan")},
         {column, column + ".1", column + ".2"},
         {{"1", "Loopback0"}, {"2", "wan"}, {"3", "lan"}},
         "2"},
        {"only loopbacks: the first is the row", 3,
         {ifDescrReply(1, "lo"), ifDescrReply(5, "lo1"), noSuchNameReply("1.3.6.1.2.1.2.2.1.2.5")},
         {column, column + ".1", column + ".5"},
         {{"1", "lo"}, {"5", "lo1"}},
         "1"},
        {"an agent that answers the same entry again", 4,
         {ifDescrReply(4, "eth0"), ifDescrReply(4, "eth0")},
         {column, column + ".4"},
         {{"4", "eth0"}},
         "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh manager and an empty log, so the walk is compared from the first
        // request of this case.
        manager_.reset();
        const std::string ip = "10.0.0.1";
        agents[ip].sent.clear();
        manager().scanTexts = {ip, ip, "public", "161"};
        manager().onOffSwitch(true);
        manager().scanSwitch(true);
        nextRequest(ip);
        agents.reply(ip, sysNameReply("gw"));
        nextRequest(ip);
        // sysName and ifNumber are answered here, so every request after this one belongs to the
        // walk.
        agents.reply(ip, ifNumberReply(c.ifNumber));
        KZ_SNMP_Device& device = *manager().deviceForAddress(ip);
        Oids walk;
        // Each answer goes to the request just sent, whose first OID is recorded to compare with
        // the expected walk.
        for (const SnmpResponse& answer : c.answers) {
            nextRequest(ip);
            const auto& sent = agents[ip].sent.back();
            EXPECT_EQ(sent.type, SnmpPduType::GetNextRequest);
            walk.push_back(sent.oids.at(0));
            agents.reply(ip, answer);
            // The end of a walk is no error: discovery goes on at its pace.
            EXPECT_EQ(device.currentRequestTimerInterval, 0.5);
        }
        EXPECT_EQ(walk, c.walk);
        // With the walk over, the next 0.5 s tick moves to polling without sending.
        ASSERT_TRUE(loop.advanceUntil([&] { return device.interfaceBuildState == 3; }, 0.5));
        // Copied into an ordered map, so the comparison does not depend on the dictionary's own
        // order.
        EXPECT_EQ(Learnt(device.deviceInterfaceNameDictionary.begin(), device.deviceInterfaceNameDictionary.end()),
                  c.learnt);
        ASSERT_EQ(manager().masterSNMP_InterfaceList().size(), 1u);
        EXPECT_EQ(manager().masterSNMP_InterfaceList()[0]->ip_InterfaceNumber(), ip + "#" + c.row);
        // Polling asks for the counters of the row the walk chose, in one GetRequest.
        nextRequest(ip);
        EXPECT_EQ(agents[ip].sent.back().oids,
                  (Oids{"6.1.2.1.1.3.0", "6.1.2.1.2.2.1.10." + c.row, "6.1.2.1.2.2.1.16." + c.row}));
        EXPECT_EQ(agents[ip].sent.back().type, SnmpPduType::GetRequest);
    }
}

TEST_F(SnmpDeviceTest, AManualRowOfAnInterfaceNumberAboveTheCountIsNamedByTheWalkAndPolled)
{
    // Row 29 lies above the agent's count of 2; the walk still reaches it because the agent's
    // second index is 29.
    storeManualDevice("10.0.0.1", "29");
    manager().setSampleInterval(2.0);
    manager().onOffSwitch(true);
    SNMP_Interface& row = *manager().SNMP_InterfaceForKey("10.0.0.1#29");
    // Until discovery names it, the row's interfaceName is its own key.
    EXPECT_EQ(row.interfaceName, "10.0.0.1#29");
    nextRequest("10.0.0.1");
    agents.reply("10.0.0.1", sysNameReply("agent"));
    nextRequest("10.0.0.1");
    agents.reply("10.0.0.1", ifNumberReply(2));
    nextRequest("10.0.0.1");
    agents.reply("10.0.0.1", ifDescrReply(1, "lo"));
    nextRequest("10.0.0.1");
    agents.reply("10.0.0.1", ifDescrReply(29, "fi_i0"));
    nextRequest("10.0.0.1");
    EXPECT_EQ(agents["10.0.0.1"].sent.back().oids,
              (Oids{"6.1.2.1.1.3.0", "6.1.2.1.2.2.1.10.29", "6.1.2.1.2.2.1.16.29"}));
    EXPECT_EQ(row.interfaceName, "fi_i0");
    EXPECT_EQ(host.names["10.0.0.1#29"], "agent : fi_i0");
    agents.reply("10.0.0.1", pollReply("29", 100, 1000, 1000));
    nextRequest("10.0.0.1");
    // The two polls are 200 ticks apart, 2 s at 0.01 s per tick, equal to the 2 s interval, so
    // 21000 - 1000 goes out unscaled as 20000.
    agents.reply("10.0.0.1", pollReply("29", 300, 21000, 5000));
    EXPECT_EQ(manager().packageDevicesStatus().at("10.0.0.1#29").bytesInLastSample, 20000u);
    // Polling a row above the count never produced a bad-response status.
    for (const std::string& status : listener.rowStatuses)
        EXPECT_EQ(status.find("Bad SNMP Response"), std::string::npos) << status;
}

TEST_F(SnmpDeviceTest, ThePopupListsInterfacesByNumberAndChoosingOneTakesItsNumber)
{
    storeManualDevice("10.0.0.1", "2");
    manager().setSampleInterval(2.0);
    manager().onOffSwitch(true);
    nextRequest("10.0.0.1");
    agents.reply("10.0.0.1", sysNameReply("agent"));
    nextRequest("10.0.0.1");
    agents.reply("10.0.0.1", ifNumberReply(3));
    // The agent numbers its three interfaces 2, 10 and 29.
    for (const auto& [number, name] : std::vector<std::pair<int, std::string>>{{2, "eth0"}, {10, "wlan0"}, {29, "fi_i0"}}) {
        nextRequest("10.0.0.1");
        agents.reply("10.0.0.1", ifDescrReply(number, name));
    }
    KZ_SNMP_Device& device = *manager().deviceForAddress("10.0.0.1");
    ASSERT_TRUE(loop.advanceUntil([&] { return device.interfaceBuildState == 3; }, 1.0));
    // In number order, not in the order of the texts ("10" before "2").
    EXPECT_EQ(device.interfacePopupEntries(), (std::vector<std::pair<std::string, std::string>>{
                                                  {"2", "eth0"}, {"10", "wlan0"}, {"29", "fi_i0"}}));

    SNMP_Interface& row = *manager().SNMP_InterfaceForKey("10.0.0.1#2");
    // Index 2 of the popup is its third entry, number 29, so the new row is #29 and not #3, and it
    // is stored in the settings' manual list under that key.
    manager().chooseInterface(row, 2);
    ASSERT_NE(manager().SNMP_InterfaceForKey("10.0.0.1#29"), nullptr);
    EXPECT_EQ(manager().SNMP_InterfaceForKey("10.0.0.1#29")->displayName(), "agent : fi_i0");
    EXPECT_EQ(manager().SNMP_InterfaceForKey("10.0.0.1#3"), nullptr);
    const pl::Dict* stored = settings.manualList.at("10.0.0.1#29").asDict();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored->at("interfaceString").asString(), "29");
    EXPECT_EQ(*stored->at("ipAddress").asString(), "10.0.0.1");
    // The next poll asks for both rows in one request, row 2's pair of OIDs before row 29's.
    nextRequest("10.0.0.1");
    EXPECT_EQ(agents["10.0.0.1"].sent.back().oids,
              (Oids{"6.1.2.1.1.3.0", "6.1.2.1.2.2.1.10.2", "6.1.2.1.2.2.1.16.2", "6.1.2.1.2.2.1.10.29",
                    "6.1.2.1.2.2.1.16.29"}));
    // Choosing it again, or past the end of the list, adds nothing.
    manager().chooseInterface(row, 2);
    // Index 3 is past the three entries.
    manager().chooseInterface(row, 3);
    EXPECT_EQ(manager().masterSNMP_InterfaceList().size(), 2u);
}

TEST(SnmpInterfaceNames, LoopbacksAreKnownByTheirNames)
{
    const struct {
        const char* name;
        bool loopback;
    } cases[] = {
        {"lo", true}, {"lo0", true}, {"Loopback0", true}, {"Software Loopback Interface 1", true},
        {"LO", true}, {"eth0", false}, {"local-bridge", false}, {"wlo1", false}, {"", false}, {"fi_i0", false},
    };
    // LO and Software Loopback Interface 1 count as loopbacks; names that only contain lo, such as
    // local-bridge and wlo1, and the empty name do not.
    for (const auto& c : cases) EXPECT_EQ(KZ_SNMP_Device::isLoopbackInterfaceName(c.name), c.loopback) << c.name;
}

TEST_F(SnmpDeviceTest, ErrorRepliesShowTheirStateAndRetryAfterHalfTheDiscoveryInterval)
{
    const struct {
        int state;
        const char* text;
    } cases[] = {
        {0, "\U0001F6AB Error response for: SysName"},
        {1, "\U0001F6AB Error response for: # of Interfaces"},
        {2, "\U0001F6AB Error response for: Interface Name"},
        {3, "\U0001F6AB Error response for: Octets IN/OUT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // One address per case, stored before the manager is rebuilt so the new manager loads it;
        // the manual list is cleared at the end so the next case loads only its own device.
        const std::string ip = "10.0.1." + std::to_string(c.state + 1);
        storeManualDevice(ip);
        manager_.reset();
        manager().setSampleInterval(2.0);
        manager().setRouterDiscoveryInterval(60.0);
        manager().onOffSwitch(true);
        KZ_SNMP_Device& device = *manager().deviceForAddress(ip);
        // Two interfaces, so that the tick after an interface name error still asks.
        const SnmpResponse answers[] = {sysNameReply("a"), ifNumberReply(2), ifDescrReply(1, "eth0"),
                                        ifDescrReply(2, "eth1")};
        // The steps before the failing one are answered: state 2 gets sysName and ifNumber and
        // fails on the first ifDescr; state 3 gets all four answers and waits for polling first.
        const int answered = c.state == 3 ? 4 : c.state;
        for (int s = 0; s < answered; ++s) {
            nextRequest(ip);
            agents.reply(ip, answers[s]);
        }
        if (c.state == 3) {
            ASSERT_TRUE(loop.advanceUntil([&] { return device.interfaceBuildState == 3; }, 2.0));
        }
        nextRequest(ip);
        // goodReply({}, 5) is the failing reply; the state stays where the error arrived.
        agents.reply(ip, goodReply({}, 5));
        EXPECT_EQ(device.interfaceBuildState, c.state);
        EXPECT_EQ(manager().SNMP_InterfaceForKey(ip + "#1")->userVisibleStatusString(), c.text);
        // The retry waits half the 60 s discovery interval, 30 s: nothing in 29.99 s, one request
        // in the next 0.02 s.
        EXPECT_EQ(device.currentRequestTimerInterval, 30.0);
        EXPECT_TRUE(requestsDuring(ip, 29.99).empty());
        EXPECT_EQ(requestsDuring(ip, 0.02).size(), 1u) << device.currentRequestTimerInterval;
        settings.manualList.clear();
    }
}

TEST_F(SnmpDeviceTest, DiscoveryAnswersWithoutTheirValues)
{
    storeManualDevice("10.0.0.1");
    manager().setRouterDiscoveryInterval(60.0);
    manager().onOffSwitch(true);
    KZ_SNMP_Device& device = *manager().deviceForAddress("10.0.0.1");
    SNMP_Interface& row = *manager().SNMP_InterfaceForKey("10.0.0.1#1");

    // No sysName: the error text, and the next try a discovery interval later.
    nextRequest("10.0.0.1");
    // A reply without values is not an error reply: it waits the full 60 s discovery interval, not
    // the 30 s an error reply gets.
    agents.reply("10.0.0.1", goodReply());
    EXPECT_EQ(row.userVisibleStatusString(), "Response received: SysName error");
    EXPECT_EQ(device.interfaceBuildState, 0);
    EXPECT_EQ(device.currentRequestTimerInterval, 60.0);

    // A count of 0 names the device with the error and asks again on every tick.
    nextRequest("10.0.0.1");
    agents.reply("10.0.0.1", sysNameReply("a"));
    nextRequest("10.0.0.1");
    // A count of 0 keeps state 1 and puts the error text into the device's name.
    agents.reply("10.0.0.1", ifNumberReply(0));
    EXPECT_EQ(device.name, "\U0001F6AB Bad SNMP Response: #Interfaces");
    EXPECT_EQ(device.interfaceBuildState, 1);
    // (The timer still runs at the discovery interval the missing name set.)
    const auto again = requestsDuring("10.0.0.1", 120.0);
    EXPECT_EQ(again, (std::vector<Oids>{{"6.1.2.1.2.1.0"}, {"6.1.2.1.2.1.0"}}));

    // An interface name missing from its reply.
    agents.reply("10.0.0.1", ifNumberReply(1));
    nextRequest("10.0.0.1");
    agents.reply("10.0.0.1", goodReply());
    EXPECT_EQ(row.userVisibleStatusString(), "Bad SNMP Response: Interfaces");
}

TEST_F(SnmpDeviceTest, DiscoveredScannedDeviceThatFallsSilentIsDroppedAfterElevenUnansweredRequests)
{
    manager().scanTexts = {"10.0.0.1", "10.0.0.1", "public", "161"};
    manager().onOffSwitch(true);
    manager().scanSwitch(true);
    discover("10.0.0.1", "gw", {"eth0"});
    nextRequest("10.0.0.1");
    agents.reply("10.0.0.1", pollReply("1", 100, 10, 10));
    // Sends counted from here are the unanswered ones.
    const std::size_t answered = agents["10.0.0.1"].sent.size();
    SNMP_Interface* row = manager().SNMP_InterfaceForKey("10.0.0.1#1");
    // Two unanswered: "Not responding" at the third send.
    loop.advance(2.0 * 2);
    EXPECT_NE(row->userVisibleStatusString(), "Not responding");
    loop.advance(2.0);
    EXPECT_EQ(row->userVisibleStatusString(), "Not responding");
    // The twelfth tick after the reply finds eleven unanswered and gives up instead of sending.
    loop.advance(2.0 * 8);
    EXPECT_NE(manager().deviceForAddress("10.0.0.1"), nullptr);
    loop.advance(2.0);
    EXPECT_EQ(manager().deviceForAddress("10.0.0.1"), nullptr);
    EXPECT_EQ(agents["10.0.0.1"].sent.size(), answered + 11);
    EXPECT_EQ(listener.forgotten, std::vector<std::string>{"10.0.0.1"});
    EXPECT_TRUE(manager().masterSNMP_InterfaceList().empty());
}

TEST_F(SnmpDeviceTest, SilentManualDeviceStaysAndIsAskedEveryTwentySecondsAfterFifteenUnansweredRequests)
{
    storeManualDevice("10.0.0.1");
    manager().onOffSwitch(true);
    // Discovery ticks are 0.5 s, so 7.5 s gives fifteen sends with no reply.
    loop.advance(0.5 * 15);
    ASSERT_EQ(agents["10.0.0.1"].sent.size(), 15u);
    EXPECT_EQ(manager().SNMP_InterfaceForKey("10.0.0.1#1")->userVisibleStatusString(), "Not responding");
    // The sixteenth tick still sends, and slows the timer down.
    loop.advance(0.5);
    EXPECT_EQ(agents["10.0.0.1"].sent.size(), 16u);
    EXPECT_EQ(manager().deviceForAddress("10.0.0.1")->currentRequestTimerInterval, 20.0);
    // After the slowdown requests come every 20 s: none in 19.99 s, one just after, then ten in
    // 200 s.
    EXPECT_TRUE(requestsDuring("10.0.0.1", 19.99).empty());
    EXPECT_EQ(requestsDuring("10.0.0.1", 0.02).size(), 1u);
    EXPECT_EQ(requestsDuring("10.0.0.1", 200.0).size(), 10u);
    // Unlike a scanned device, the manual one keeps its row and is never forgotten.
    EXPECT_EQ(manager().masterSNMP_InterfaceList().size(), 1u);
    EXPECT_TRUE(listener.forgotten.empty());
    // The status was reported once, not at every tick.
    EXPECT_EQ(std::count(listener.rowStatuses.begin(), listener.rowStatuses.end(), "10.0.0.1#1 Not responding"), 1);
}

TEST_F(SnmpDeviceTest, CountersGiveDeltasOnTheAgentsClockScaledToTheNominalInterval)
{
    struct Poll {
        std::uint64_t ticks, in, out;
        std::int64_t expectedIn, expectedOut;
    };
    // Ticks are 0.01 s each: 250 ticks are 2.5 s, so 25000 in-bytes scale by 2 / 2.5 to 20000; out
    // falling from 4294967000 to 200 counts 0 and the next 1000 counts in full; after a restart
    // the lower values count 0 and deltas start again from them; a clock that stands still takes
    // the 2 s interval, so 4000 and 2000 stay unscaled.
    const struct {
        const char* name;
        std::vector<Poll> polls;
    } cases[] = {
        {"first sample counts nothing", {{100000, 5000, 7000, 0, 0}}},
        {"agent clock 2.5 s, nominal 2 s", {{100000, 0, 0, 0, 0}, {100000, 1000, 1000, 0, 0},
                                            {100250, 26000, 1000, 20000, 0}}},
        {"32-bit wrap counts 0, then from the new value",
         {{100, 1000, 4294967000, 0, 0}, {300, 2000, 200, 1000, 0}, {500, 3000, 1200, 1000, 1000}}},
        {"agent restart: clock and counters go back", {{90000, 50000, 50000, 0, 0}, {90200, 60000, 52000, 10000, 2000},
                                                       {300, 100, 100, 0, 0}, {500, 4100, 2100, 4000, 2000}}},
        {"clock standing still uses the nominal interval", {{700, 1000, 1000, 0, 0}, {700, 5000, 3000, 4000, 2000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager and manual list per case, so no earlier case's counters act as the
        // baseline.
        manager_.reset();
        settings.manualList.clear();
        KZ_SNMP_Device& device = pollingManualDevice("10.0.0.1");
        SNMP_Interface& row = *manager().SNMP_InterfaceForKey("10.0.0.1#1");
        for (std::size_t i = 0; i < c.polls.size(); ++i) {
            const Poll& poll = c.polls[i];
            nextRequest("10.0.0.1");
            agents.reply("10.0.0.1", pollReply("1", poll.ticks, poll.in, poll.out));
            EXPECT_EQ(row.bytesInLastSampleNormalizedToTestInterval, poll.expectedIn) << "poll " << i;
            EXPECT_EQ(row.bytesOutLastSampleNormalizedToTestInterval, poll.expectedOut) << "poll " << i;
            const auto package = manager().packageDevicesStatus();
            ASSERT_EQ(package.size(), 1u);
            // The collected sample carries the same in-delta as the row.
            EXPECT_EQ(package.at("10.0.0.1#1").bytesInLastSample, static_cast<std::uint64_t>(poll.expectedIn));
        }
        // The last tick count times 0.01 is the agent's time in seconds.
        EXPECT_EQ(device.lastSampleRouterTimeSeconds, static_cast<double>(c.polls.back().ticks) * 0.01);
    }
}

TEST_F(SnmpDeviceTest, EachReplyIsCollectedOnceAndPausedRowsAreLeftOut)
{
    // Rows 2 and 1 of one device, both stored before the switch goes on.
    storeManualDevice("10.0.0.1", "2");
    pollingManualDevice("10.0.0.1", "1");
    KZ_SNMP_Device& device = *manager().deviceForAddress("10.0.0.1");
    // One reply carries both rows' in-counters; out-counters stay at 1, so only in changes.
    auto poll = [&](std::uint64_t ticks, std::uint64_t in1, std::uint64_t in2) {
        nextRequest("10.0.0.1");
        SnmpResponse reply = pollReply("1", ticks, in1, 1);
        reply.set("1.3.6.1.2.1.2.2.1.10.2", in2);
        reply.set("1.3.6.1.2.1.2.2.1.16.2", std::uint64_t{1});
        agents.reply("10.0.0.1", reply);
    };
    poll(200, 100, 100);
    // 200 ticks apart, 2 s, so the deltas are unscaled: 300 - 100 = 200 and 500 - 100 = 400.
    poll(400, 300, 500);
    const auto package = manager().packageDevicesStatus();
    ASSERT_EQ(package.size(), 2u);
    const CollectedSample& first = package.at("10.0.0.1#1");
    EXPECT_EQ(first.bytesInLastSample, 200u);
    EXPECT_EQ(first.ip_Interface, "10.0.0.1#1");
    EXPECT_EQ(first.deviceName, "agent : eth0");
    EXPECT_EQ(package.at("10.0.0.1#2").bytesInLastSample, 400u);
    // A second collection without a reply in between delivers nothing.
    EXPECT_TRUE(manager().packageDevicesStatus().empty());
    // Two replies before the next collection (the agent's clock and the sampling clock drift
    // apart): both counts are delivered, none overwritten.
    poll(600, 600, 900);
    // Deltas add up until collected: row 1 gets 300 + 400 = 700, row 2 gets 400 + 100 = 500.
    poll(800, 1000, 1000);
    const auto twoReplies = manager().packageDevicesStatus();
    EXPECT_EQ(twoReplies.at("10.0.0.1#1").bytesInLastSample, 700u);
    EXPECT_EQ(twoReplies.at("10.0.0.1#2").bytesInLastSample, 500u);

    SNMP_Interface& second = *manager().SNMP_InterfaceForKey("10.0.0.1#2");
    // Pausing removes row 2's OIDs from the poll and leaves it out of the collection; its status
    // stays Paused after the reply.
    device.pauseInterface(second);
    EXPECT_EQ(second.userVisibleStatusString(), "Paused");
    nextRequest("10.0.0.1");
    EXPECT_EQ(agents["10.0.0.1"].sent.back().oids,
              (Oids{"6.1.2.1.1.3.0", "6.1.2.1.2.2.1.10.1", "6.1.2.1.2.2.1.16.1"}));
    agents.reply("10.0.0.1", pollReply("1", 1000, 1400, 1));
    const auto paused = manager().packageDevicesStatus();
    ASSERT_EQ(paused.size(), 1u);
    // Row 1's delta: 1400 - 1000 over 200 ticks gives 400.
    EXPECT_EQ(paused.at("10.0.0.1#1").bytesInLastSample, 400u);
    EXPECT_EQ(second.userVisibleStatusString(), "Paused");
}

TEST_F(SnmpDeviceTest, PausingEveryRowStopsTheDeviceAndResumingPollsAtOnceOnANewRequestor)
{
    KZ_SNMP_Device& device = pollingManualDevice("10.0.0.1");
    nextRequest("10.0.0.1");
    agents.reply("10.0.0.1", pollReply("1", 100, 10, 10));
    SNMP_Interface& row = *manager().SNMP_InterfaceForKey("10.0.0.1#1");
    // With its only row paused, the device drops its timer and has no request underway; 30 s pass
    // without a send.
    device.pauseInterface(row);
    EXPECT_FALSE(device.hasRequestTimer());
    EXPECT_FALSE(device.statsRequestsUnderway);
    EXPECT_TRUE(requestsDuring("10.0.0.1", 30.0).empty());

    // Resuming opens a new channel to the agent, counted by channelsMade.
    const int channels = agents["10.0.0.1"].channelsMade;
    device.unPauseInterface(row);
    EXPECT_EQ(agents["10.0.0.1"].channelsMade, channels + 1);
    EXPECT_EQ(row.userVisibleStatusString(), "Resuming");
    EXPECT_FALSE(row.monitoringUserPaused);
    // The 0.1 s timer polls almost at once instead of after a sample interval; the first good
    // reply restores 2 s.
    EXPECT_EQ(device.currentRequestTimerInterval, 0.1);
    const auto resumed = requestsDuring("10.0.0.1", 0.1);
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0], (Oids{"6.1.2.1.1.3.0", "6.1.2.1.2.2.1.10.1", "6.1.2.1.2.2.1.16.1"}));
    agents.reply("10.0.0.1", pollReply("1", 3100, 20, 20));
    EXPECT_EQ(device.currentRequestTimerInterval, 2.0);
    EXPECT_EQ(row.userVisibleStatusString().rfind("\u2705 In: ", 0), 0u);
}

TEST_F(SnmpDeviceTest, StatusShowsTheSpeedsOrThatNoTrafficIsReported)
{
    pollingManualDevice("10.0.0.1");
    SNMP_Interface& row = *manager().SNMP_InterfaceForKey("10.0.0.1#1");
    nextRequest("10.0.0.1");
    // Zero counters give the no-traffic status and leave anyNonZeroTrafficDataEverReceived false.
    agents.reply("10.0.0.1", pollReply("1", 100, 0, 0));
    EXPECT_EQ(row.userVisibleStatusString(), "\U0001F6AB Responding but no traffic reported.");
    EXPECT_FALSE(row.anyNonZeroTrafficDataEverReceived);
    nextRequest("10.0.0.1");
    agents.reply("10.0.0.1", pollReply("1", 300, 1000, 1000));
    nextRequest("10.0.0.1");
    // 250000 in-bytes and 125000 out-bytes over 200 ticks (2 s) are 125000 and 62500 bytes per
    // second, 1000.0 and 500.0 Kbps at 8 bits per byte and 1000 bits per Kbps.
    agents.reply("10.0.0.1", pollReply("1", 500, 251000, 126000));
    EXPECT_EQ(row.userVisibleStatusString(), "\u2705 In: 1000.0 Kbps  Out: 500.0 Kbps");
    EXPECT_TRUE(row.anyNonZeroTrafficDataEverReceived);
    nextRequest("10.0.0.1");
    agents.reply("10.0.0.1", pollReply("1", 700, 252000, 127000));
    // Speed reports are one kind of status: the listener heard the first only.
    std::vector<std::string> reports;
    // Of the speed statuses only the first reached the listener; later ones changed only the row's
    // text.
    for (const std::string& status : listener.rowStatuses)
        if (status.find("In: ") != std::string::npos) reports.push_back(status);
    EXPECT_EQ(reports, std::vector<std::string>{"10.0.0.1#1 \u2705 In: 0.0 Kbps  Out: 0.0 Kbps"});
}

TEST_F(SnmpDeviceTest, PReviewsOnlyADeviceWhoseRowsNeverReportedTraffic)
{
    KZ_SNMP_Device& device = pollingManualDevice("10.0.0.1");
    agents["10.0.0.1"].channel->recorded = {{"10.0.0.1,1.3.6.1.2.1.1.5.0", "<3082>"}};
    nextRequest("10.0.0.1");
    agents.reply("10.0.0.1", pollReply("1", 100, 0, 0));
    // Answering with zeros is not traffic: P still reviews.
    EXPECT_FALSE(device.anyNonZeroTrafficDataEverReceived);
    // Posting returns true while no row has reported nonzero traffic.
    EXPECT_TRUE(manager().postRouterResponsesForSelectedTableDevice({0}, false));
    nextRequest("10.0.0.1");
    // Out rising from 0 to 1000 is the first nonzero counter and marks the device.
    agents.reply("10.0.0.1", pollReply("1", 300, 0, 1000));
    EXPECT_TRUE(device.anyNonZeroTrafficDataEverReceived);
    // Once traffic is seen, posting with false is refused with one alert; with true it still
    // returns true.
    EXPECT_FALSE(manager().postRouterResponsesForSelectedTableDevice({0}, false));
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "Router Monitoring in Progress");
    EXPECT_EQ(dialogs.alerts[0].informativeText, "This router profile has been recognized successfully.");
    EXPECT_TRUE(manager().postRouterResponsesForSelectedTableDevice({0}, true));
}

TEST_F(SnmpDeviceTest, RevertingTheProfileForgetsTheUsersNames)
{
    // User names come from host properties, the device's under its address and the row's under its
    // key.
    host.properties["10.0.0.1"] = pl::Dict{{"deviceCustomName", "Basement"}};
    host.properties["10.0.0.1#1"] = pl::Dict{{"interfaceCustomName", "Uplink"}};
    KZ_SNMP_Device& device = pollingManualDevice("10.0.0.1");
    SNMP_Interface& row = *manager().SNMP_InterfaceForKey("10.0.0.1#1");
    EXPECT_EQ(row.displayName(), "Basement : Uplink");
    // Reverting both clears the user names: the device falls back to its sysName, the row to its
    // ifDescr.
    device.revertToDefaultProfile();
    row.revertToDefaultProfile();
    EXPECT_EQ(device.name, "agent");
    EXPECT_FALSE(device.userAssignedName);
    EXPECT_EQ(row.displayName(), "agent : eth0");

    // A device never discovered has no sysName, so reverting names it by its address.
    KZ_SNMP_Device fresh(manager(), "10.9.9.9", 2.0, 0, 161, "public");
    fresh.revertToDefaultProfile();
    EXPECT_EQ(fresh.name, "10.9.9.9");
}

}  // namespace
}  // namespace vantorel::test
