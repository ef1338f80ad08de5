/*
 * Exercises SNMP_Requestor without a socket: requests are built and inspected as bytes, and
 * datagrams are fed to the receive path from a helper thread, as a socket would. Delivery to the
 * delegate is posted to the virtual run loop, so nothing arrives until runPending runs it on the
 * main thread. A busy flag set on receipt drops later datagrams until someone clears it. The tests
 * also cover request numbering, refused builds, size limits and destruction during or before
 * delivery.
 */
#include "snmp/SNMP_Requestor.h"

#include <gtest/gtest.h>
#include <thread>

#include "SnmpBytes.h"
#include "support/VirtualRunLoop.h"

namespace vantorel {
namespace {

using test::Bytes;
using test::getResponse;
using test::hex;
using test::varBind;

// A decode queue that is never used: these tests hand datagrams to the receive path directly.
class UnusedQueue final : public DispatchQueue {
public:
    // Any call means the requestor tried to use the decode queue, which these tests never expect;
    // the call records a failure and drops the task.
    void async(std::function<void()>) override { ADD_FAILURE() << "no socket is opened in these tests"; }
};

class RecordingRequestorDelegate : public SNMP_RequestorDelegate {
public:
    explicit RecordingRequestorDelegate(RunLoop& loop) : loop_(loop) {}
    // Runs when the loop delivers a reply: it checks it is on the main thread, copies the decoded
    // reply and the raw log, then calls onReply last, because onReply may destroy the requestor.
    // It never clears the busy flag.
    void snmpResponseFrom(SNMP_Requestor& requestor) override
    {
        EXPECT_TRUE(loop_.isMainThread());
        replies.push_back(requestor.snmpResponseDict());
        logs.push_back(requestor.rawResponseLoggingDict());
        if (onReply) onReply(requestor);
    }
    std::vector<SnmpResponse> replies;
    std::vector<std::map<std::string, std::string>> logs;
    std::function<void(SNMP_Requestor&)> onReply;

private:
    RunLoop& loop_;
};

class SNMP_RequestorTest : public ::testing::Test {
protected:
    // Hands a datagram over as the socket would, from a thread other than the main one.
    void receive(const Bytes& datagram)
    {
        // join makes each hand-over finish before the test goes on, so datagrams arrive in the
        // order of the calls.
        std::thread([&] { requestor.udpSocketDidReceiveData(datagram); }).join();
    }

    test::VirtualRunLoop loop;
    UnusedQueue queue;
    RecordingRequestorDelegate delegate{loop};
    SNMP_Requestor requestor{SnmpRequestorContext{loop, queue}, "192.168.1.1", 161, "public", &delegate};
    // A GetResponse with request number 1 and one binding, read back as 100 under key
    // 1.3.6.1.2.1.1.3.0.
    const Bytes reply = getResponse("public", 1, 0, 0, {varBind(hex("2B 06 01 02 01 01 03 00"), hex("43 01 64"))});
};

TEST_F(SNMP_RequestorTest, RequestNumbersRunFromOneTo65534AndStartAgainAtOne)
{
    // A fresh requestor has number 0, and the first build yields 1. After 65534 the count restarts
    // at 1, so neither 0 nor 65535 is ever sent.
    EXPECT_EQ(requestor.requestID(), 0);
    EXPECT_EQ(SNMP_Requestor::nextRequestID(0), 1);
    EXPECT_EQ(SNMP_Requestor::nextRequestID(65533), 65534);
    EXPECT_EQ(SNMP_Requestor::nextRequestID(65534), 1);
    EXPECT_EQ(SNMP_Requestor::nextRequestID(65535), 1);

    // 65534 builds bring the number to its top value.
    for (int i = 1; i <= 65534; ++i) ASSERT_TRUE(requestor.buildRequestWithOIDs({"6.1.2.1.1.3.0"}));
    EXPECT_EQ(requestor.requestID(), 65534);
    // 30 xx 02 01 00 04 06 public A0 xx 02 04 <id>
    const auto& package = requestor.snmpMessageRequestPackage();
    // The number sits at bytes 17 to 20. That offset is 2 bytes for the message header, 3 for the
    // version, 8 for the community, 2 for the PDU header and 2 for the integer's tag and length.
    // 65534 therefore shows as 00 00 FF FE.
    EXPECT_EQ(test::hexText(Bytes(package.begin() + 17, package.begin() + 21)), "00 00 FF FE");

    ASSERT_TRUE(requestor.buildRequestWithOIDs({"6.1.2.1.1.3.0"}));
    EXPECT_EQ(requestor.requestID(), 1);
    EXPECT_EQ(test::hexText(Bytes(requestor.snmpMessageRequestPackage().begin() + 17,
                                  requestor.snmpMessageRequestPackage().begin() + 21)),
              "00 00 00 01");
}

TEST_F(SNMP_RequestorTest, BuildKeepsTheAddressAndOidsAsTheDebugKey)
{
    ASSERT_TRUE(requestor.buildRequestWithOIDs({"6.1.2.1.1.3.0", "6.1.2.1.2.2.1.10.1"}));
    // The debug key joins the target address and the OIDs with commas, exactly as they were given.
    EXPECT_EQ(requestor.responseDictDebugKey(), "192.168.1.1,6.1.2.1.1.3.0,6.1.2.1.2.2.1.10.1");
    auto expected = encodeSnmpRequest(SnmpPduType::GetRequest, "public", 1, {"6.1.2.1.1.3.0", "6.1.2.1.2.2.1.10.1"});
    // The package equals what encodeSnmpRequest gives for the same type, community, number and
    // OIDs.
    EXPECT_EQ(requestor.snmpMessageRequestPackage(), expected.value());

    // updateIP changes the address, port and community but keeps the request counter, so the next
    // build uses number 2.
    requestor.updateIP("10.0.0.138", 1161, "private");
    ASSERT_TRUE(requestor.buildRequestWithOIDs({"6.1.2.1.2.2.1.2.5"}, SnmpPduType::GetNextRequest));
    EXPECT_EQ(requestor.responseDictDebugKey(), "10.0.0.138,6.1.2.1.2.2.1.2.5");
    expected = encodeSnmpRequest(SnmpPduType::GetNextRequest, "private", 2, {"6.1.2.1.2.2.1.2.5"});
    EXPECT_EQ(requestor.snmpMessageRequestPackage(), expected.value());
    EXPECT_EQ(requestor.port(), 1161);
}

TEST_F(SNMP_RequestorTest, RefusedBuildEmptiesThePackageSoNothingStaleIsSent)
{
    ASSERT_TRUE(requestor.buildRequestWithOIDs({"6.1.2.1.1.5.0"}));
    // A bad OID fails the build. The error names the OID, the counter stays at 1 and the earlier
    // package is cleared.
    const auto refused = requestor.buildRequestWithOIDs({"6.1.x"});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("6.1.x"), std::string::npos);
    EXPECT_EQ(requestor.requestID(), 1);
    EXPECT_TRUE(requestor.snmpMessageRequestPackage().empty());
    // With the package empty, sending fails with an error instead of resending the earlier
    // request.
    const auto sent = requestor.sendOID_RequestPackage();
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "No SNMP request has been built.");

    // A 200-byte community makes the build fail, with the length in the error text.
    requestor.updateIP("192.168.1.1", 161, std::string(200, 'c'));
    const auto tooLong = requestor.buildRequestWithOIDs({"6.1.2.1.1.5.0"});
    ASSERT_FALSE(tooLong);
    EXPECT_NE(tooLong.error().find("200 bytes"), std::string::npos) << tooLong.error();
}

TEST_F(SNMP_RequestorTest, HexTextIsUpperCaseTwoDigitsPerByte)
{
    // Each byte becomes two upper-case hex digits with no separators; no bytes give an empty
    // string.
    EXPECT_EQ(SNMP_Requestor::hexStringFromData(hex("00 0A FF 30 82")), "000AFF3082");
    EXPECT_EQ(SNMP_Requestor::hexStringFromData({}), "");
}

TEST_F(SNMP_RequestorTest, ReplyIsDecodedOffTheMainThreadAndDeliveredOnIt)
{
    ASSERT_TRUE(requestor.buildRequestWithOIDs({"6.1.2.1.1.3.0"}));
    receive(reply);
    // Receiving sets the busy flag at once; the delegate stays empty until runPending.
    EXPECT_TRUE(requestor.busyProcessingResponse());
    EXPECT_TRUE(delegate.replies.empty()) << "nothing reaches the delegate before the main loop runs";

    loop.runPending();
    ASSERT_EQ(delegate.replies.size(), 1u);
    EXPECT_EQ(delegate.replies[0].integer("1.3.6.1.2.1.1.3.0"), 100u);
    // The raw log maps the debug key to the datagram's hex text.
    EXPECT_EQ(delegate.logs[0], (std::map<std::string, std::string>{
                                    {"192.168.1.1,6.1.2.1.1.3.0", SNMP_Requestor::hexStringFromData(reply)}}));
    // The requestor keeps its last decoded reply, equal to the one the delegate saw.
    EXPECT_EQ(requestor.snmpResponseDict(), delegate.replies[0]);
}

TEST_F(SNMP_RequestorTest, WhileBusyFurtherDatagramsAreDropped)
{
    // No build is needed to receive. This delegate never clears busy, so the second datagram is
    // dropped and only number 1 arrives; clearing the flag by hand then lets number 3 through.
    receive(reply);
    receive(getResponse("public", 2, 0, 0, {}));
    loop.runPending();
    ASSERT_EQ(delegate.replies.size(), 1u);
    EXPECT_EQ(delegate.replies[0].integer("PDU Msg ID"), 1u);

    requestor.setBusyProcessingResponse(false);
    receive(getResponse("public", 3, 0, 0, {}));
    loop.runPending();
    ASSERT_EQ(delegate.replies.size(), 2u);
    EXPECT_EQ(delegate.replies[1].integer("PDU Msg ID"), 3u);
}

TEST_F(SNMP_RequestorTest, EmptyAnd1024ByteDatagramsAreDroppedAndTheNextOneIsDecoded)
{
    Bytes oversized = reply;
    // 1024 bytes is one past the accepted size and 1023 is the largest accepted; zero padding
    // after the reply does not stop it decoding.
    oversized.resize(1024, 0x00);
    Bytes largest = reply;
    largest.resize(1023, 0x00);

    receive({});
    receive(oversized);
    loop.runPending();
    EXPECT_TRUE(delegate.replies.empty());
    // Dropped datagrams leave the busy flag clear, so the next datagram is not locked out.
    EXPECT_FALSE(requestor.busyProcessingResponse());

    receive(largest);
    loop.runPending();
    ASSERT_EQ(delegate.replies.size(), 1u);
    EXPECT_EQ(delegate.replies[0].integer("1.3.6.1.2.1.1.3.0"), 100u);
}

TEST_F(SNMP_RequestorTest, DatagramThatIsNotAMessageStillReachesTheDelegateEmpty)
{
    receive(hex("A2 03 02 01 01"));
    loop.runPending();
    ASSERT_EQ(delegate.replies.size(), 1u);
    // An undecodable datagram still counts as a reply: the delegate gets an empty response with no
    // error code.
    EXPECT_TRUE(delegate.replies[0].empty());
    EXPECT_FALSE(delegate.replies[0].errorCode().has_value());
}

TEST_F(SNMP_RequestorTest, CancelDropsRepliesInFlightAndClearsBusy)
{
    receive(reply);
    // Cancelling after receipt but before delivery clears busy and discards the posted delivery;
    // later datagrams are handled as usual.
    requestor.cancelActivity();
    EXPECT_FALSE(requestor.busyProcessingResponse());
    loop.runPending();
    EXPECT_TRUE(delegate.replies.empty());

    receive(reply);
    loop.runPending();
    EXPECT_EQ(delegate.replies.size(), 1u);
}

TEST_F(SNMP_RequestorTest, DelegateMayDestroyTheRequestorInsideTheCall)
{
    auto owned = std::make_unique<SNMP_Requestor>(SnmpRequestorContext{loop, queue}, "192.168.1.1", 161, "public",
                                                  &delegate);
    // The delegate destroys the requestor from inside its own callback; the test checks the reply
    // is recorded exactly once and the requestor is gone.
    delegate.onReply = [&](SNMP_Requestor&) { owned.reset(); };
    std::thread([&] { owned->udpSocketDidReceiveData(reply); }).join();
    loop.runPending();
    EXPECT_EQ(delegate.replies.size(), 1u);
    EXPECT_EQ(owned, nullptr);
}

TEST_F(SNMP_RequestorTest, ReplyArrivingAfterTheRequestorIsGoneIsDropped)
{
    auto owned = std::make_unique<SNMP_Requestor>(SnmpRequestorContext{loop, queue}, "192.168.1.1", 161, "public",
                                                  &delegate);
    std::thread([&] { owned->udpSocketDidReceiveData(reply); }).join();
    // Destroying the requestor while its delivery is still pending on the loop must drop that
    // delivery rather than call the delegate.
    owned.reset();
    loop.runPending();
    EXPECT_TRUE(delegate.replies.empty());
}

}  // namespace
}  // namespace vantorel
