// The codec against real agents on loopback: Net-SNMP's snmpd, compared with its own snmpget,
// and a scripted agent that sends malformed replies.
#include <gtest/gtest.h>

#include "SnmpAgents.h"
#include "SnmpBytes.h"
#include "snmp/SNMP_Requestor.h"
#include "support/BlockingRunLoop.h"
#include "support/Subprocess.h"
#include "udp/WorkerPool.h"

namespace vantorel {
namespace {

using test::Bytes;
using test::concat;
using test::getResponse;
using test::hex;
using test::octets;
using test::tlv;
using test::varBind;

constexpr double kPatience = 5.0;  // seconds to wait for a reply that must come
constexpr std::uint32_t kEchoID = 0xDEADBEEF;  // the scripted agent puts the request's number here

class RecordingDelegate : public SNMP_RequestorDelegate {
public:
    // This delegate clears the busy flag after each reply; without that, the reply to the next
    // request would be dropped.
    void snmpResponseFrom(SNMP_Requestor& requestor) override
    {
        replies.push_back(requestor.snmpResponseDict());
        requestor.setBusyProcessingResponse(false);
    }
    std::vector<SnmpResponse> replies;
};

class SnmpAgentTest : public ::testing::Test {
protected:
    std::unique_ptr<SNMP_Requestor> requestorFor(std::uint16_t port, const std::string& community)
    {
        // Every requestor targets loopback and is handed this fixture's loop and worker pool.
        return std::make_unique<SNMP_Requestor>(SnmpRequestorContext{loop, pool}, "127.0.0.1", port, community,
                                                &delegate);
    }

    // Sends one request and runs the main loop until its reply (any reply) arrives.
    std::optional<SnmpResponse> ask(SNMP_Requestor& requestor, const std::vector<std::string>& oids,
                                    SnmpPduType type = SnmpPduType::GetRequest)
    {
        // Build and send failures are recorded as test failures but do not stop the wait that
        // follows.
        const auto built = requestor.buildRequestWithOIDs(oids, type);
        EXPECT_TRUE(built) << built.error();
        const auto sent = requestor.sendOID_RequestPackage();
        EXPECT_TRUE(sent) << sent.error();
        // Counting replies first means the wait ends on the first new reply, whichever request it
        // answers.
        const std::size_t before = delegate.replies.size();
        // If no reply comes within kPatience seconds, ask returns nullopt, which callers assert
        // on.
        if (!loop.runUntil([&] { return delegate.replies.size() > before; }, kPatience)) return std::nullopt;
        return delegate.replies.back();
    }

    test::BlockingRunLoop loop;
    WorkerPool pool{2};
    RecordingDelegate delegate;
};

// --- Net-SNMP's agent -------------------------------------------------------------------------

class SnmpdTest : public SnmpAgentTest {
protected:
    void SetUp() override
    {
        std::string why;
        // snmpd -v only tests whether the program can be started; if it cannot, the whole fixture
        // is skipped instead of failed.
        if (test::runCommand({"snmpd", "-v"}).started == false) GTEST_SKIP() << "snmpd is not installed";
        ASSERT_TRUE(agent.start(why)) << why;
        // The requestor uses the community the agent was started with.
        requestor = requestorFor(agent.port(), test::SnmpdAgent::kCommunity);
    }

    std::map<std::string, std::string> snmpget(const std::vector<std::string>& oids)
    {
        std::string output;
        auto values = agent.snmpget(oids, output);
        // A value missing from snmpget's answer fails the test and prints its full output.
        EXPECT_EQ(values.size(), oids.size()) << output;
        return values;
    }

    // The ifIndex of every interface, walking the ifDescr column with GetNextRequest.
    std::vector<std::string> interfaceIndexes()
    {
        // Replies name OIDs in full, with the 1.3. prefix, while requests take them without it.
        const std::string column = "1.3.6.1.2.1.2.2.1.2.";
        std::vector<std::string> indexes;
        std::string next = "6.1.2.1.2.2.1.2";
        // The guard caps the walk at 1000 steps in case it never leaves the column.
        for (int guard = 0; guard < 1000; ++guard) {
            const auto reply = ask(*requestor, {next}, SnmpPduType::GetNextRequest);
            if (!reply) {
                ADD_FAILURE() << "no reply while walking after " << next;
                break;
            }
            // The walk stops on noSuchName or on a reply with other than one binding.
            if (reply->hasErrorStatus(SnmpErrorStatus::noSuchName) || reply->varBindOIDs().size() != 1) break;
            const std::string& oid = reply->varBindOIDs()[0];
            // Reaching an OID outside the ifDescr column means every row has been seen. The
            // remaining suffix is the index; for example, 1.3.6.1.2.1.2.2.1.2.3 gives "3".
            if (oid.rfind(column, 0) != 0) break;
            indexes.push_back(oid.substr(column.size()));
            // The next step starts from the OID just returned, so each GetNext moves one row
            // further.
            next = oid.substr(4);  // without "1.3."
        }
        return indexes;
    }

    test::SnmpdAgent agent;
    std::unique_ptr<SNMP_Requestor> requestor;
};

// Turns a value into text for comparison with snmpget: strings as they are, integers in decimal,
// and "(absent)" for a missing key, so a missing value fails as a readable mismatch.
std::string text(const SnmpResponse& reply, const std::string& key)
{
    if (const auto* s = reply.string(key)) return *s;
    if (const auto n = reply.integer(key)) return std::to_string(*n);
    return "(absent)";
}

TEST_F(SnmpdTest, SysNameAndIfNumberEqualSnmpgetsValues)
{
    const auto reply = ask(*requestor, {"6.1.2.1.1.5.0", "6.1.2.1.2.1.0"});
    ASSERT_TRUE(reply);
    // Version 0 is SNMPv1 on the wire.
    EXPECT_EQ(reply->integer("SNMP Version"), 0u);
    EXPECT_EQ(text(*reply, "Community"), test::SnmpdAgent::kCommunity);
    // The agent echoes the number of the request the requestor last built.
    EXPECT_EQ(reply->integer("PDU Msg ID"), requestor->requestID());
    EXPECT_EQ(reply->errorCode(), 0u);
    EXPECT_EQ(text(*reply, "1.3.6.1.2.1.1.5.0"), test::SnmpdAgent::kSysName);

    const auto expected = snmpget({"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.2.1.0"});
    EXPECT_EQ(text(*reply, "1.3.6.1.2.1.1.5.0"), expected.at("1.3.6.1.2.1.1.5.0"));
    EXPECT_EQ(text(*reply, "1.3.6.1.2.1.2.1.0"), expected.at("1.3.6.1.2.1.2.1.0"));
}

TEST_F(SnmpdTest, InterfaceNamesAndCountersEqualSnmpgetsValues)
{
    const auto count = ask(*requestor, {"6.1.2.1.2.1.0"});
    ASSERT_TRUE(count);
    const auto indexes = interfaceIndexes();
    ASSERT_FALSE(indexes.empty());
    // The number of rows the walk found must equal the ifNumber the agent reports.
    EXPECT_EQ(std::to_string(indexes.size()), text(*count, "1.3.6.1.2.1.2.1.0"));

    for (const std::string& index : indexes) {
        SCOPED_TRACE("interface " + index);
        const std::string descr = "1.3.6.1.2.1.2.2.1.2." + index;
        const std::string in = "1.3.6.1.2.1.2.2.1.10." + index;
        const std::string out = "1.3.6.1.2.1.2.2.1.16." + index;
        // The same three OIDs with the 1.3. prefix removed, as the requestor takes them.
        const std::vector<std::string> request{descr.substr(4), in.substr(4), out.substr(4)};

        // Counters move while we look (our own requests cross loopback), so snmpget's reading
        // must lie between two of ours.
        const auto before = ask(*requestor, request);
        const auto expected = snmpget({descr, in, out});
        const auto after = ask(*requestor, request);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(text(*before, descr), expected.at(descr));
        for (const std::string& counter : {in, out}) {
            const auto first = before->integer(counter);
            const auto last = after->integer(counter);
            ASSERT_TRUE(first && last) << counter;
            // snmpget prints decimal text, and stoull turns it into a number comparable with ours.
            const std::uint64_t theirs = std::stoull(expected.at(counter));
            EXPECT_LE(*first, theirs) << counter;
            EXPECT_LE(theirs, *last) << counter;
        }
    }
}

TEST_F(SnmpdTest, PollOfUptimeAndEveryCounterComesBackInOneReply)
{
    const auto indexes = interfaceIndexes();
    ASSERT_FALSE(indexes.empty());
    // One request carries uptime plus the in and out counters of every interface; all must come
    // back in a single reply with no error.
    std::vector<std::string> oids{"6.1.2.1.1.3.0"};
    for (const auto& index : indexes) {
        oids.push_back("6.1.2.1.2.2.1.10." + index);
        oids.push_back("6.1.2.1.2.2.1.16." + index);
    }
    const auto before = snmpget({"1.3.6.1.2.1.1.3.0"});
    const auto reply = ask(*requestor, oids);
    const auto after = snmpget({"1.3.6.1.2.1.1.3.0"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->errorCode(), 0u);
    ASSERT_EQ(reply->varBindOIDs().size(), oids.size());
    // Each binding is found under its full OID, with 1.3. put back in front.
    for (const auto& oid : oids) EXPECT_TRUE(reply->integer("1.3." + oid).has_value()) << oid;
    const auto ticks = reply->integer("1.3.6.1.2.1.1.3.0");
    ASSERT_TRUE(ticks);
    // The uptime in our reply must lie between the snmpget readings taken just before and just
    // after.
    EXPECT_LE(std::stoull(before.at("1.3.6.1.2.1.1.3.0")), *ticks);
    EXPECT_LE(*ticks, std::stoull(after.at("1.3.6.1.2.1.1.3.0")));
}

TEST_F(SnmpdTest, ComponentsAbove127ReachTheAgentIntactAndUnknownOnesGetNoSuchName)
{
    // 200 and 16384 do not fit in one byte of an OID's base-128 encoding. The agent's noSuchName
    // for that exact index shows it received the component whole.
    for (const char* index : {"200", "16384"}) {
        SCOPED_TRACE(index);
        const auto reply = ask(*requestor, {std::string("6.1.2.1.2.2.1.2.") + index});
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->hasErrorStatus(SnmpErrorStatus::noSuchName));
        // Error index 1 points at the first, and only, binding.
        EXPECT_EQ(reply->integer("PDU Error Index"), 1u);
        // A version 1 agent sends the request's bindings back with an error.
        EXPECT_EQ(reply->varBindOIDs(), std::vector<std::string>{std::string("1.3.6.1.2.1.2.2.1.2.") + index});
    }
}

// --- A scripted agent with malformed replies ----------------------------------------------------

const Bytes kSysUpTimeOid = hex("2B 06 01 02 01 01 03 00");
const Bytes kSysNameOid = hex("2B 06 01 02 01 01 05 00");
const Bytes kIfIn1Oid = hex("2B 06 01 02 01 02 02 01 0A 01");

// A minimal good reply with the echoed number and a one-byte uptime, so each round's reply can be
// told apart by its ticks.
Bytes goodReply(std::uint8_t ticks)
{
    return getResponse("public", kEchoID, 0, 0, {varBind(kSysUpTimeOid, Bytes{0x43, 0x01, ticks})});
}

// A well-formed reply of exactly `size` bytes, padded with a long sysName.
Bytes replyOfSize(std::size_t size)
{
    // Grows the sysName one byte at a time until the encoded reply is exactly size bytes. If a
    // length field's growth jumps past size, the loop ends and an empty result comes back.
    for (std::size_t n = 0; n < size; ++n) {
        Bytes candidate = getResponse("public", kEchoID, 0, 0,
                                      {varBind(kSysUpTimeOid, hex("43 01 01")),
                                       varBind(kSysNameOid, tlv(0x04, octets(std::string(n, 'x'))))});
        if (candidate.size() == size) return candidate;
    }
    return {};
}

class SnmpScriptedAgentTest : public SnmpAgentTest {
protected:
    // Each inner vector is one round: the datagrams the agent sends back, in order, for one
    // request.
    void startAgent(const std::vector<std::vector<Bytes>>& rounds)
    {
        std::string why;
        ASSERT_TRUE(agent.start(rounds, why)) << why;
        // The scripted agent is addressed with the community public.
        requestor = requestorFor(agent.port(), "public");
    }
    test::ScriptedAgent agent;
    std::unique_ptr<SNMP_Requestor> requestor;
};

TEST_F(SnmpScriptedAgentTest, TruncatedRepliesGiveWhatPrecedesTheCut)
{
    const Bytes whole = getResponse("public", kEchoID, 0, 0,
                                    {varBind(kSysUpTimeOid, hex("43 02 01 00")),
                                     varBind(kSysNameOid, tlv(0x04, octets("router"))),
                                     varBind(kIfIn1Oid, hex("41 04 00 00 10 00"))});
    // Cut inside the last counter: the message and PDU lengths now run past the end.
    const Bytes cut(whole.begin(), whole.end() - 2);
    // A string whose length runs past the end, after a good binding.
    const Bytes pastEnd = concat({Bytes(whole.begin(), whole.end() - 38), hex("30 10 06 08"), kSysNameOid,
                                  hex("04 C8 61 62 63")});
    // The first request gets the cut reply, the second the one with the overlong string.
    startAgent({{cut}, {pastEnd}});

    auto reply = ask(*requestor, {"6.1.2.1.1.3.0", "6.1.2.1.1.5.0", "6.1.2.1.2.2.1.10.1"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->integer("PDU Msg ID"), requestor->requestID());
    // Bindings that end before the cut are still read, uptime 256 and the name, while the counter
    // cut short is absent.
    EXPECT_EQ(reply->integer("1.3.6.1.2.1.1.3.0"), 256u);
    EXPECT_EQ(text(*reply, "1.3.6.1.2.1.1.5.0"), "router");
    EXPECT_FALSE(reply->contains("1.3.6.1.2.1.2.2.1.10.1"));

    reply = ask(*requestor, {"6.1.2.1.1.3.0", "6.1.2.1.1.5.0"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->integer("1.3.6.1.2.1.1.3.0"), 256u);
    // Only the binding whose string runs past the end is lost.
    EXPECT_FALSE(reply->contains("1.3.6.1.2.1.1.5.0"));
}

TEST_F(SnmpScriptedAgentTest, OversizedAndEmptyDatagramsAreDroppedAndTheFollowingReplyIsDecoded)
{
    const Bytes oversized = replyOfSize(1024);
    ASSERT_EQ(oversized.size(), 1024u);
    // Round one sends an oversized datagram and then a good one, round two an empty one and then a
    // good one, round three a 1023-byte reply alone.
    startAgent({{oversized, goodReply(7)}, {Bytes{}, goodReply(8)}, {replyOfSize(1023)}});

    auto reply = ask(*requestor, {"6.1.2.1.1.3.0"});
    ASSERT_TRUE(reply);
    // Ticks 7 show that the good reply after the dropped datagram was the one decoded.
    EXPECT_EQ(reply->integer("1.3.6.1.2.1.1.3.0"), 7u);
    EXPECT_FALSE(reply->contains("1.3.6.1.2.1.1.5.0"));

    reply = ask(*requestor, {"6.1.2.1.1.3.0"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->integer("1.3.6.1.2.1.1.3.0"), 8u);

    reply = ask(*requestor, {"6.1.2.1.1.3.0"});
    ASSERT_TRUE(reply) << "1023 bytes are still a reply";
    EXPECT_TRUE(reply->contains("1.3.6.1.2.1.1.5.0"));
    // Waiting a little longer confirms that exactly three replies were delivered and no stray one
    // followed.
    loop.runFor(0.2);
    EXPECT_EQ(delegate.replies.size(), 3u);
}

TEST_F(SnmpScriptedAgentTest, BindingsOfUnknownTypesAreSkippedAndTheOthersRead)
{
    startAgent({{getResponse("public", kEchoID, 0, 0,
                             {varBind(hex("2B 06 01 02 01 02 02 01 05 01"), hex("42 04 3B 9A CA 00")),
                              varBind(hex("2B 06 01 02 01 04 14 01 01 7F 00 00 01"), hex("40 04 7F 00 00 01")),
                              varBind(hex("2B 06 01 02 01 01 63 00"), hex("9F 78 02 00 00")),
                              varBind(kIfIn1Oid, hex("41 02 12 34"))})}});
    // All four OIDs come back in the reply's binding list, but only the counter is checked for a
    // value.
    const auto reply = ask(*requestor, {"6.1.2.1.2.2.1.5.1", "6.1.2.1.4.20.1.1.127.0.0.1", "6.1.2.1.1.99.0",
                                        "6.1.2.1.2.2.1.10.1"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->integer("1.3.6.1.2.1.2.2.1.10.1"), 0x1234u);
    EXPECT_EQ(reply->varBindOIDs().size(), 4u);
    EXPECT_EQ(reply->size(), 6u);
}

TEST_F(SnmpScriptedAgentTest, ReplyToAnotherRequestIsDeliveredAndShowsItsNumber)
{
    // Round one answers with a different request number, round two with a datagram that is not a
    // message.
    startAgent({{getResponse("public", 0x4321, 0, 0, {varBind(kSysUpTimeOid, hex("43 01 05"))})},
                {hex("A2 03 02 01 00")}});
    auto reply = ask(*requestor, {"6.1.2.1.1.3.0"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->integer("PDU Msg ID"), 0x4321u);
    // A reply whose number differs from the request's is still delivered, keeping its own number.
    EXPECT_NE(reply->integer("PDU Msg ID"), requestor->requestID());
    EXPECT_EQ(reply->integer("1.3.6.1.2.1.1.3.0"), 5u);

    // Not a message at all: the delegate still hears of it, with nothing decoded.
    reply = ask(*requestor, {"6.1.2.1.1.3.0"});
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->empty());
}

}  // namespace
}  // namespace vantorel
