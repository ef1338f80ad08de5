/*
 * Lets tests drive a KZ_SNMP_Manager in virtual time with in-memory fakes in place of every
 * service it is built with. ScriptedAgents hands the manager a channel factory, and each
 * ScriptedChannel it makes sends nothing: it logs each request with the loop's current time into
 * the Agent record for its address. A test answers through ScriptedAgents::reply, which passes a
 * reply built by the helpers below to that device's reply handler. The settings, host, alert
 * server and listener keep their state in public fields, so tests seed them and inspect them
 * afterward. The manager is only made on the first call to manager(), so stored settings and
 * manual records must be seeded before that call.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "snmp/KZ_SNMP_Manager.h"
#include "support/Fakes.h"
#include "support/VirtualRunLoop.h"

namespace vantorel::test {

// A device's requestor in a test: records what it was asked to send and when; the test answers.
class ScriptedChannel final : public SnmpAgentChannel {
public:
    // One entry per sendOID_RequestPackage call, holding the package from the latest
    // buildRequestWithOIDs and the virtual time of the send.
    struct Sent {
        Date when;
        std::vector<std::string> oids;
        SnmpPduType type = SnmpPduType::GetRequest;
    };

    // The log and alive flag are references into the Agent record that ScriptedAgents keeps in a
    // std::map, so they stay valid as other addresses are added; the flag follows this channel's
    // lifetime so reply() can refuse to use a destroyed channel.
    ScriptedChannel(RunLoop& loop, SnmpReplyHandler& handler, std::vector<Sent>& log, bool& alive)
        : loop_(loop), handler_(handler), log_(log), alive_(alive)
    {
        alive_ = true;
    }
    ~ScriptedChannel() override { alive_ = false; }

    // Only stores the package; nothing reaches the log until it is sent, and a second build before
    // a send replaces the first.
    SnmpResult<void> buildRequestWithOIDs(const std::vector<std::string>& oids, SnmpPduType type) override
    {
        package_ = oids;
        type_ = type;
        return {};
    }
    SnmpResult<void> sendOID_RequestPackage() override
    {
        // The logged time comes from the run loop, so tests can measure request spacing in virtual
        // seconds.
        log_.push_back({loop_.now(), package_, type_});
        return {};
    }
    // Only counted, so a test can check how often the manager cancelled this channel.
    void cancelActivity() override { ++cancels; }
    void updateIP(std::string, std::uint16_t, std::string) override {}
    const std::map<std::string, std::string>& rawResponseLoggingDict() const override { return recorded; }

    // Calls the handler synchronously, so the device has processed the response before this
    // returns.
    void reply(const SnmpResponse& response) { handler_.snmpResponseFrom(response); }
    int cancels = 0;
    // The raw replies a real requestor would have recorded, for the router profile review.
    std::map<std::string, std::string> recorded;

private:
    RunLoop& loop_;
    SnmpReplyHandler& handler_;
    std::vector<Sent>& log_;
    bool& alive_;
    std::vector<std::string> package_;
    SnmpPduType type_ = SnmpPduType::GetRequest;
    std::map<std::string, std::string> raw_;
};

// Every channel made, per address: the requests sent to that address over all its channels.
class ScriptedAgents {
public:
    explicit ScriptedAgents(RunLoop& loop) : loop_(loop) {}

    // Each call the manager makes overwrites the address's port and community with the latest
    // values and repoints `channel` to the new channel; all channels for one address append to the
    // same `sent` log.
    SnmpChannelFactory factory()
    {
        return [this](const std::string& ip, std::uint16_t port, const std::string& community,
                      SnmpReplyHandler& handler) -> std::unique_ptr<SnmpAgentChannel> {
            // operator[] on the map creates the record on an address's first channel.
            Agent& agent = agents_[ip];
            agent.port = port;
            agent.community = community;
            ++agent.channelsMade;
            auto channel = std::make_unique<ScriptedChannel>(loop_, handler, agent.sent, agent.channelAlive);
            agent.channel = channel.get();
            creationOrder.push_back(ip);
            return channel;
        };
    }

    struct Agent {
        std::vector<ScriptedChannel::Sent> sent;
        ScriptedChannel* channel = nullptr;
        bool channelAlive = false;
        int channelsMade = 0;
        std::uint16_t port = 0;
        std::string community;
    };
    // Creates an empty record for an unknown address, so reading agents["x"].sent before any
    // channel gives an empty log instead of an error; contains() looks without creating.
    Agent& operator[](const std::string& ip) { return agents_[ip]; }
    bool contains(const std::string& ip) const { return agents_.contains(ip); }

    // Answers the last request sent to `ip` on its current channel.
    void reply(const std::string& ip, const SnmpResponse& response)
    {
        // at() throws std::out_of_range for an address that never had a channel.
        Agent& agent = agents_.at(ip);
        // A failed ASSERT returns from this void function, so the pointer to a destroyed channel
        // is never used.
        ASSERT_TRUE(agent.channelAlive) << "no channel to answer on for " << ip;
        agent.channel->reply(response);
    }

    // One entry per channel made, in order; an address appears again each time the manager makes
    // it a new channel.
    std::vector<std::string> creationOrder;

private:
    RunLoop& loop_;
    std::map<std::string, Agent> agents_;
};

// Each getter returns std::nullopt until a value is stored, which stands for settings never saved.
class MemorySnmpSettings final : public SnmpSettings {
public:
    std::optional<bool> storedSNMPstate() const override { return state; }
    void storeSNMPstate(bool on) override { state = on; }
    std::optional<bool> storedSNMPscanState() const override { return scanState; }
    void storeSNMPscanState(bool on) override { scanState = on; }
    std::optional<std::int64_t> SNMPScanRateTag() const override { return scanRateTag; }
    void storeSNMPScanRateTag(std::int64_t tag) override { scanRateTag = tag; }
    SnmpScanTexts snmpScanTexts() const override { return texts; }
    void storeSnmpScanTexts(const SnmpScanTexts& stored) override { texts = stored; }
    pl::Dict manuallyAddedIPList() const override { return manualList; }
    void storeManuallyAddedIPList(const pl::Dict& records) override { manualList = records; }

    std::optional<bool> state;
    std::optional<bool> scanState;
    std::optional<std::int64_t> scanRateTag;
    SnmpScanTexts texts;
    pl::Dict manualList;
};

struct FixedAlertServerSettings final : AlertServerSettings {
    std::string alertServerURL() const override { return url; }
    // Tests set this to "" to stand for an alert server that is not configured.
    std::string url = "http://alerts.test";
};

class FakeSnmpHost final : public SnmpManagerHost {
public:
    const pl::Dict& userAssignedDevicePropertiesDict() const override { return properties; }
    void setDeviceNameForKey(const std::string& key, const std::string& name) override { names[key] = name; }
    // Removes the key from both the names and the stored properties.
    void forgetDeviceKey(const std::string& key) override
    {
        names.erase(key);
        properties.erase(key);
    }
    void setDeviceProperties(const std::string& key, pl::Dict record) override
    {
        // insert_or_assign replaces any earlier record for the key as a whole, so a save that
        // leaves out a field removes it.
        properties.insert_or_assign(key, pl::Value(std::move(record)));
    }
    void renameDeviceWithIP_Port(const std::string& key, const std::string& name) override
    {
        // Only records each call in order; the names map is left unchanged.
        renames.emplace_back(key, name);
    }
    pl::Dict properties;
    std::map<std::string, std::string> names;
    std::vector<std::pair<std::string, std::string>> renames;
};

class RecordingRouterListener final : public RouterMonitorListener {
public:
    void routerStatusLine(const std::string& text) override { statusLines.push_back(text); }
    void routerInterfaceStatusChanged(const SNMP_Interface& row) override
    {
        rowStatuses.push_back(row.ip_InterfaceNumber() + " " + row.userVisibleStatusString());
    }
    void routerDeviceForgotten(const std::string& ipAddress, const std::string&) override
    {
        forgotten.push_back(ipAddress);
    }
    std::vector<std::string> statusLines;
    std::vector<std::string> rowStatuses;
    std::vector<std::string> forgotten;
};

// Reply builders, keyed as the decoder keys them.
inline SnmpResponse goodReply(std::map<std::string, SnmpValue> values = {}, std::uint64_t errorCode = 0)
{
    // Every reply carries "PDU Error Code", 0 unless given; the values are set after it, so an
    // entry with that same key would replace it.
    SnmpResponse response;
    response.set("PDU Error Code", errorCode);
    for (auto& [key, value] : values) response.set(key, value);
    return response;
}
// sysName.0 and ifNumber.0 from the MIB-II system and interfaces groups.
inline SnmpResponse sysNameReply(std::string name) { return goodReply({{"1.3.6.1.2.1.1.5.0", std::move(name)}}); }
inline SnmpResponse ifNumberReply(std::uint64_t count) { return goodReply({{"1.3.6.1.2.1.2.1.0", count}}); }
// The answer to a walk step: the next binding, with its OID as the decoder lists it.
inline SnmpResponse ifDescrReply(int number, std::string name)
{
    // The ifDescr column plus the row number, e.g. number 2 gives "1.3.6.1.2.1.2.2.1.2.2"; the OID
    // is also listed as the returned binding, which is what tells the walk where it stands.
    const std::string oid = "1.3.6.1.2.1.2.2.1.2." + std::to_string(number);
    SnmpResponse response = goodReply({{oid, std::move(name)}});
    response.addVarBindOID(oid);
    return response;
}
// A walk step that left the ifDescr column: the first binding of the next one (ifType).
inline SnmpResponse nextColumnReply(int number, std::uint64_t type = 6)
{
    // Same shape as ifDescrReply, but in column 3, so the listed binding lies past the ifDescr
    // column.
    const std::string oid = "1.3.6.1.2.1.2.2.1.3." + std::to_string(number);
    SnmpResponse response = goodReply({{oid, type}});
    response.addVarBindOID(oid);
    return response;
}
// A version 1 agent's end of a walk: noSuchName, the request's OID echoed with NULL.
inline SnmpResponse noSuchNameReply(const std::string& echoedOid)
{
    // Error index 1 points at the first and only binding.
    SnmpResponse response = goodReply({}, 2);
    response.set("PDU Error Index", std::uint64_t{1});
    response.addVarBindOID(echoedOid);
    return response;
}
// A poll reply for one interface: sysUpTime ticks, in and out octets.
inline SnmpResponse pollReply(const std::string& interfaceNumber, std::uint64_t ticks, std::uint64_t in,
                              std::uint64_t out)
{
    // sysUpTime.0 plus the ifInOctets (column 10) and ifOutOctets (column 16) cells for the
    // interface, e.g. "1" gives "1.3.6.1.2.1.2.2.1.10.1".
    return goodReply({{"1.3.6.1.2.1.1.3.0", ticks},
                      {"1.3.6.1.2.1.2.2.1.10." + interfaceNumber, in},
                      {"1.3.6.1.2.1.2.2.1.16." + interfaceNumber, out}});
}

class SnmpManagerTest : public ::testing::Test {
protected:
    // Each call builds a new, independent manager on the fixture's shared fakes, so tests can make
    // extra managers beside manager(); the 120 s discovery interval is the default that tests may
    // override.
    std::unique_ptr<KZ_SNMP_Manager> makeManager()
    {
        auto made = std::make_unique<KZ_SNMP_Manager>(
            SnmpManagerServices{loop, http, dialogs, settings, alertServer, host, agents.factory(), kSupportAddress});
        made->setListener(&listener);
        made->setRouterDiscoveryInterval(120.0);
        return made;
    }

    // Built lazily, so resetting manager_ and calling this again acts as a relaunch that reads the
    // stored settings once more.
    KZ_SNMP_Manager& manager()
    {
        if (!manager_) manager_ = makeManager();
        return *manager_;
    }

    // A manual device record, as the add-device window stores it.
    void storeManualDevice(const std::string& ip, const std::string& interfaceNumber = "1", std::int64_t port = 161)
    {
        pl::Dict record;
        record["ipAddress"] = ip;
        record["communityString"] = "public";
        record["port"] = port;
        record["interfaceString"] = interfaceNumber;
        settings.manualList[ip + "#" + interfaceNumber] = record;
    }

    // Answers the discovery of `ip` (sysName, ifNumber and each step of the ifDescr walk) tick
    // by tick until the device polls; `names` are ifDescr 1, 2, ...
    void discover(const std::string& ip, const std::string& sysName, const std::vector<std::string>& names)
    {
        // Waits up to 30 virtual seconds for a request beyond those already logged, then answers
        // it, so each answer goes to the request it was made for.
        auto answerNext = [&](const SnmpResponse& response) {
            const std::size_t before = agents[ip].sent.size();
            ASSERT_TRUE(loop.advanceUntil([&] { return agents[ip].sent.size() > before; }, 30.0));
            agents.reply(ip, response);
        };
        answerNext(sysNameReply(sysName));
        // The interface count is the number of names, and the walk numbers them from 1.
        answerNext(ifNumberReply(names.size()));
        for (std::size_t i = 0; i < names.size(); ++i) answerNext(ifDescrReply(static_cast<int>(i + 1), names[i]));
        // Looked up only after the answers, since the device may have been replaced while
        // discovery ran.
        KZ_SNMP_Device* device = manager().deviceForAddress(ip);
        // Gives the device up to 5 s to reach build state 3 after the last walk answer.
        ASSERT_TRUE(loop.advanceUntil([&] { return device->interfaceBuildState == 3; }, 5.0));
    }

    // Passed to the manager, which puts it into the router profile alert texts.
    static constexpr const char* kSupportAddress = "support@vantorel.example";

    VirtualRunLoop loop;
    FakeHttpClient http;
    ScriptedDialogs dialogs;
    MemorySnmpSettings settings;
    FixedAlertServerSettings alertServer;
    FakeSnmpHost host;
    // Made from the loop declared above it, since each channel logs the loop's time.
    ScriptedAgents agents{loop};
    RecordingRouterListener listener;
    // Declared last, so it is destroyed first: the manager and its channels are gone before the
    // agents, loop and other fakes they hold references to.
    std::unique_ptr<KZ_SNMP_Manager> manager_;
};

}  // namespace vantorel::test
