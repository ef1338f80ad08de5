#include "udp/GCDAsyncUdpSocket.h"

#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <netdb.h>
#include <thread>

#include "UdpTestSupport.h"
#include "support/BlockingRunLoop.h"
#include "udp/WorkerPool.h"

namespace vantorel {
namespace {

using test::bytes;
using test::GatedResolver;
using test::ManualQueue;
using test::PeerSocket;
using test::RecordingDelegate;
using test::UdpEvent;
using Kind = UdpEvent::Kind;
using namespace std::chrono_literals;

// An upper bound only; passing tests stop waiting as soon as the condition holds.
constexpr double kPatience = 5.0;  // seconds to wait for something that must happen

// Counts events of one kind and ignores the others. For example, atLeast(Kind::Received, 30) holds
// once 30 Received events are logged, whatever else came in between.
std::function<bool(const std::vector<UdpEvent>&)> atLeast(Kind kind, std::size_t count)
{
    return [kind, count](const std::vector<UdpEvent>& events) {
        return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                      [kind](const UdpEvent& e) { return e.kind == kind; })) >= count;
    };
}

class GCDAsyncUdpSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = PeerSocket::open(AddressFamily::IPv4);
        // An ASSERT in SetUp fails the test and skips its body, so every test below may
        // dereference peer.
        ASSERT_TRUE(opened.has_value()) << "cannot open a UDP socket on 127.0.0.1";
        peer.emplace(std::move(*opened));
    }

    // Pumping the loop is what runs RunLoopQueue deliveries on this thread. The call returns false
    // if the predicate is still false after seconds.
    bool runUntil(const std::function<bool(const std::vector<UdpEvent>&)>& predicate, double seconds = kPatience)
    {
        return loop.runUntil([&] { return predicate(delegate->events()); }, seconds);
    }

    SocketAddress loopback4(std::uint16_t port) { return *SocketAddress::fromLiteral("127.0.0.1", port); }

    test::BlockingRunLoop loop;
    // Takes loop by reference, so it must be declared after loop; members are built in declaration
    // order.
    RunLoopQueue mainQueue{loop};
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::optional<PeerSocket> peer;
};

class EchoTest : public GCDAsyncUdpSocketTest, public ::testing::WithParamInterface<AddressFamily> {};

TEST_P(EchoTest, DatagramGoesOutAndTheReplyComesBackOnTheMainQueue)
{
    auto echo = PeerSocket::open(GetParam());
    // IPv6 loopback may be missing on some hosts, so that variant skips rather than fails.
    if (!echo) GTEST_SKIP() << "no loopback address of this family on this machine";

    GCDAsyncUdpSocket sock(delegate, mainQueue);
    UdpError error;
    // Port 0 lets the system pick; the bound port is read back for the family under test.
    ASSERT_TRUE(sock.bindToPort(0, &error)) << error.description();
    const std::uint16_t localPort = GetParam() == AddressFamily::IPv4 ? sock.localPort4() : sock.localPort6();
    EXPECT_NE(localPort, 0);
    ASSERT_TRUE(sock.beginReceiving(&error)) << error.description();

    sock.sendData(bytes("ping"), echo->address().host(), echo->port(), 2.0, 7);
    auto request = echo->receive(kPatience);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->data, "ping");
    // The datagram must leave from the bound port, which is where the reply is later sent.
    EXPECT_EQ(request->from.port(), localPort);

    echo->sendTo("pong", request->from);
    ASSERT_TRUE(runUntil(atLeast(Kind::Received, 1)));

    const auto events = delegate->events();
    // Exactly two events: the send completion with its tag 7, then the reply, whose from must
    // equal the echo socket's address.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Sent);
    EXPECT_EQ(events[0].tag, 7);
    EXPECT_EQ(events[1].kind, Kind::Received);
    EXPECT_EQ(events[1].data, "pong");
    ASSERT_TRUE(events[1].from.has_value());
    EXPECT_EQ(*events[1].from, echo->address());
}

INSTANTIATE_TEST_SUITE_P(Families, EchoTest, ::testing::Values(AddressFamily::IPv4, AddressFamily::IPv6),
                         [](const auto& testInfo) { return testInfo.param == AddressFamily::IPv4 ? "IPv4" : "IPv6"; });

TEST_F(GCDAsyncUdpSocketTest, BindAndReceiveRefuseWhatTheyCannotDo)
{
    const char* notBound =
        "Must bind socket before you can receive data. You can do this explicitly via bind, or implicitly via "
        "connect or by sending data.";
    GCDAsyncUdpSocket sock(delegate, mainQueue);
    UdpError error;

    // Receiving requires a prior bind, and the failure reports BadConfigError with this fixed
    // text.
    EXPECT_FALSE(sock.beginReceiving(&error));
    EXPECT_EQ(error, UdpError::socketError(GCDAsyncUdpSocketError::BadConfigError, notBound));

    ASSERT_TRUE(sock.bindToPort(0, &error));
    EXPECT_FALSE(sock.bindToPort(0, &error));
    EXPECT_EQ(error.domain, "GCDAsyncUdpSocketErrorDomain");
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.text, "Cannot bind a socket more than once.");

    EXPECT_TRUE(sock.beginReceiving(&error));
    // A second beginReceiving on a socket already receiving still reports success.
    EXPECT_TRUE(sock.beginReceiving(&error)) << "receiving twice does nothing";

    // Closing starts over: not receiving, and free to bind again.
    sock.close();
    // After close the socket reports no local port, refuses to receive, and accepts a fresh bind.
    EXPECT_EQ(sock.localPort4(), 0);
    EXPECT_FALSE(sock.beginReceiving(&error));
    EXPECT_TRUE(sock.bindToPort(0, &error));
}

TEST_F(GCDAsyncUdpSocketTest, BindFailsWithoutADelegateOrOnAPortInUse)
{
    // An empty weak_ptr means no delegate, and bind must refuse before touching the network.
    GCDAsyncUdpSocket orphan(std::weak_ptr<GCDAsyncUdpSocketDelegate>{}, mainQueue);
    UdpError error;
    EXPECT_FALSE(orphan.bindToPort(0, &error));
    EXPECT_EQ(error, UdpError::socketError(GCDAsyncUdpSocketError::BadConfigError,
                                           "Attempting to use socket without a delegate. Set a delegate first."));

    // The peer holds its port without address reuse, so our bind must fail with the system's reason.
    GCDAsyncUdpSocket sock(delegate, mainQueue);
    // Binding the peer's port fails with EADDRINUSE in the POSIX domain. The fixed text names the
    // failing call, and systemMessage carries the system's description.
    EXPECT_FALSE(sock.bindToPort(peer->port(), &error));
    EXPECT_EQ(error.domain, POSIXErrorDomain);
    EXPECT_EQ(error.code, EADDRINUSE);
    EXPECT_EQ(error.text, "Error in bind() function");
    EXPECT_FALSE(error.systemMessage.empty());
    // A failed bind leaves the socket free to try again.
    EXPECT_TRUE(sock.bindToPort(0, &error)) << error.description();
}

TEST_F(GCDAsyncUdpSocketTest, CloseDropsQueuedSends)
{
    // Gated lookups for held.test answer with the peer's address, but only once opened.
    GatedResolver resolver(peer->address());
    resolver.addGate("held.test");
    GCDAsyncUdpSocket sock(delegate, mainQueue, &resolver);
    ASSERT_TRUE(sock.bindToPort(0));

    sock.sendData(bytes("first"), "held.test", peer->port(), -1.0, 1);
    // Ensures the first send is already inside the lookup before the other two queue behind it.
    // Without this, close could come before the lookup started, and the test would check a
    // different path.
    ASSERT_TRUE(resolver.waitForLookup("held.test", kPatience));
    sock.sendData(bytes("second"), "127.0.0.1", peer->port(), -1.0, 2);
    sock.sendData(bytes("third"), "127.0.0.1", peer->port(), -1.0, 3);
    sock.close();
    // Opens the gate after close, so the lookup completes for a socket that is already closed.
    resolver.open("held.test");

    // None of the three datagrams may reach the peer, and the delegate must see only Closed,
    // without an error and with no Sent or NotSent for any tag. The extra runFor catches any
    // outcome delivered late.
    EXPECT_FALSE(peer->receive(0.3).has_value());
    ASSERT_TRUE(runUntil(atLeast(Kind::Closed, 1)));
    loop.runFor(0.1);
    const auto events = delegate->events();
    ASSERT_EQ(events.size(), 1u) << "no send outcome after close";
    EXPECT_EQ(events[0].kind, Kind::Closed);
    EXPECT_FALSE(events[0].error.has_value());
}

TEST_F(GCDAsyncUdpSocketTest, CloseDropsDatagramsNotYetDeliveredAndLaterOnes)
{
    ManualQueue queue;
    GCDAsyncUdpSocket sock(delegate, queue);
    ASSERT_TRUE(sock.bindToPort(0));
    ASSERT_TRUE(sock.beginReceiving());
    const SocketAddress target = loopback4(sock.localPort4());
    for (const char* data : {"one", "two", "three"}) peer->sendTo(data, target);
    // The socket has read at least one of them and handed it towards the delegate.
    ASSERT_TRUE(queue.waitForWork(kPatience));

    sock.close();
    peer->sendTo("after close", target);
    // Gives the late datagram time to arrive, in case the socket were still reading.
    std::this_thread::sleep_for(100ms);
    // Runs every pending call. Only Closed may come out, so both the queued Received calls and the
    // late datagram are dropped.
    queue.runAll();

    const auto events = delegate->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Closed);
}

TEST_F(GCDAsyncUdpSocketTest, UnusableHostsFailWithTheirTagAndTheQueueGoesOn)
{
    GCDAsyncUdpSocket sock(delegate, mainQueue);
    ASSERT_TRUE(sock.bindToPort(0));

    // Names under "invalid" are never looked up on the network.
    sock.sendData(bytes("a"), "no-such-router.invalid", peer->port(), 5.0, 11);
    // An empty host is expected to fail the same way, with BadParamError and this text.
    sock.sendData(bytes("b"), "", peer->port(), 5.0, 12);
    sock.sendData(bytes("c"), "127.0.0.1", peer->port(), 5.0, 13);
    // Sends are handled in queue order: each failure reports its own tag and does not stop the
    // next send.
    ASSERT_TRUE(runUntil([](const auto& events) { return events.size() >= 3; }));

    const auto events = delegate->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::NotSent);
    EXPECT_EQ(events[0].tag, 11);
    ASSERT_TRUE(events[0].error.has_value());
    // The reserved name fails through the NetDB domain with EAI_NONAME, matching HostResolverTest.
    EXPECT_EQ(events[0].error->domain, "kCFStreamErrorDomainNetDB");
    EXPECT_EQ(events[0].error->code, EAI_NONAME);

    EXPECT_EQ(events[1].kind, Kind::NotSent);
    EXPECT_EQ(events[1].tag, 12);
    EXPECT_EQ(events[1].error, UdpError::socketError(GCDAsyncUdpSocketError::BadParamError,
                                                     "The host param is nil. Should be domain name or IP address "
                                                     "string."));

    EXPECT_EQ(events[2].kind, Kind::Sent);
    EXPECT_EQ(events[2].tag, 13);

    auto arrived = peer->receive(kPatience);
    ASSERT_TRUE(arrived.has_value());
    EXPECT_EQ(arrived->data, "c");
    // Only "c" may reach the peer; the two failed sends put nothing on the wire.
    EXPECT_FALSE(peer->receive(0.2).has_value());
}

TEST_F(GCDAsyncUdpSocketTest, SendTimeOutRunsFromTheHeadOfTheQueue)
{
    GatedResolver resolver(peer->address());
    resolver.addGate("slow-a.test");
    resolver.addGate("slow-b.test");
    GCDAsyncUdpSocket sock(delegate, mainQueue, &resolver);
    ASSERT_TRUE(sock.bindToPort(0));

    const auto start = std::chrono::steady_clock::now();
    sock.sendData(bytes("A"), "slow-a.test", peer->port(), 1.0, 21);
    // Both sends wait on gated names with a 1.0 s timeout each, and both are queued at about time
    // 0.
    sock.sendData(bytes("B"), "slow-b.test", peer->port(), 1.0, 22);

    ASSERT_TRUE(runUntil(atLeast(Kind::NotSent, 1)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    auto events = delegate->events();
    // At A's timeout, at least 1 s after start, B has not failed even though it was queued just as
    // early. B's timer therefore starts only when it reaches the head, at about 1.0 s.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].tag, 21);
    EXPECT_EQ(events[0].error,
              UdpError::socketError(GCDAsyncUdpSocketError::SendTimeoutError, "Send operation timed out"));

    // B has waited 1.5 s since it was queued but only about 0.5 s at the head: still in time.
    loop.runUntil(nullptr, 1.5 - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    resolver.openAll();
    ASSERT_TRUE(runUntil(atLeast(Kind::Sent, 1)));
    events = delegate->events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Kind::Sent);
    EXPECT_EQ(events[1].tag, 22);

    // openAll also releases A's lookup, yet only B arrives.
    auto arrived = peer->receive(kPatience);
    ASSERT_TRUE(arrived.has_value());
    EXPECT_EQ(arrived->data, "B");
    EXPECT_FALSE(peer->receive(0.2).has_value()) << "a timed-out datagram is never sent";
}

TEST_F(GCDAsyncUdpSocketTest, NegativeTimeOutWaitsAsLongAsItTakes)
{
    GatedResolver resolver(peer->address());
    resolver.addGate("slow.test");
    GCDAsyncUdpSocket sock(delegate, mainQueue, &resolver);
    ASSERT_TRUE(sock.bindToPort(0));
    sock.sendData(bytes("late"), "slow.test", peer->port(), -1.0, 5);
    // With a negative timeout, 0.5 s passes with no event at all. The send completes only when the
    // gate opens.
    loop.runFor(0.5);
    EXPECT_TRUE(delegate->events().empty());
    resolver.open("slow.test");
    ASSERT_TRUE(runUntil(atLeast(Kind::Sent, 1)));
    EXPECT_EQ(delegate->events()[0].tag, 5);
}

TEST_F(GCDAsyncUdpSocketTest, PausedSocketLeavesDatagramsWaitingUntilReceivingResumes)
{
    GCDAsyncUdpSocket sock(delegate, mainQueue);
    ASSERT_TRUE(sock.bindToPort(0));
    ASSERT_TRUE(sock.beginReceiving());
    sock.pauseReceiving();
    // While paused, the datagram stays unread and no Received call is made within 0.3 s.
    peer->sendTo("held back", loopback4(sock.localPort4()));
    loop.runFor(0.3);
    EXPECT_EQ(delegate->count(Kind::Received), 0u);

    // Resuming delivers the held datagram, so pausing did not discard it.
    ASSERT_TRUE(sock.beginReceiving());
    ASSERT_TRUE(runUntil(atLeast(Kind::Received, 1)));
    EXPECT_EQ(delegate->events()[0].data, "held back");
}

// A delegate that only counts, through a counter that outlives it.
class CountingDelegate final : public GCDAsyncUdpSocketDelegate {
public:
    explicit CountingDelegate(std::shared_ptr<std::atomic<int>> calls) : calls_(std::move(calls)) {}
    // Only the receive callback is overridden; the other callbacks keep the base behaviour.
    void udpSocketDidReceiveData(GCDAsyncUdpSocket&, const std::vector<std::uint8_t>&, const SocketAddress&,
                                 const void*) override
    {
        ++*calls_;
    }

private:
    // Shared so the test can still read the count after the delegate object is destroyed.
    std::shared_ptr<std::atomic<int>> calls_;
};

TEST_F(GCDAsyncUdpSocketTest, DelegateThatHasGoneAwayGetsNoCall)
{
    ManualQueue queue;
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto counting = std::make_shared<CountingDelegate>(calls);
    GCDAsyncUdpSocket sock(counting, queue);
    ASSERT_TRUE(sock.bindToPort(0));
    ASSERT_TRUE(sock.beginReceiving());
    const SocketAddress target = loopback4(sock.localPort4());
    peer->sendTo("one", target);
    // The datagram has been read and its call queued while the delegate was still alive.
    ASSERT_TRUE(queue.waitForWork(kPatience));

    // Destroying the delegate before the queue runs must turn the pending call into a no-op, so
    // the socket must not keep the delegate alive.
    counting.reset();
    queue.runAll();
    EXPECT_EQ(*calls, 0);

    // The socket goes on working for a new delegate.
    sock.setDelegate(delegate);
    peer->sendTo("two", target);
    ASSERT_TRUE(queue.waitForWork(kPatience));
    queue.runAll();
    const auto events = delegate->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, "two");
}

TEST_F(GCDAsyncUdpSocketTest, DatagramsReachAConcurrentQueueInArrivalOrderOneAtATime)
{
    WorkerPool pool(4);
    // A four-thread pool would allow overlap and reordering if the socket did not serialise its
    // calls.
    GCDAsyncUdpSocket sock(delegate, pool);
    ASSERT_TRUE(sock.bindToPort(0));
    ASSERT_TRUE(sock.beginReceiving());
    const SocketAddress target = loopback4(sock.localPort4());

    // In batches, so the socket's receive buffer never overflows and drops some.
    constexpr int kDatagrams = 300;
    constexpr int kBatch = 30;
    for (int sent = 0; sent < kDatagrams;) {
        // Each batch waits until the cumulative Received count catches up: 30, 60, and so on up to
        // 300.
        for (int i = 0; i < kBatch; ++i, ++sent) peer->sendTo(std::to_string(sent), target);
        ASSERT_TRUE(delegate->waitFor(atLeast(Kind::Received, static_cast<std::size_t>(sent)), kPatience));
    }

    const auto events = delegate->events();
    ASSERT_EQ(events.size(), static_cast<std::size_t>(kDatagrams));
    // Payloads "0" through "299" must arrive in send order, and the recorded peak of concurrent
    // calls must be 1.
    for (int i = 0; i < kDatagrams; ++i) ASSERT_EQ(events[i].data, std::to_string(i)) << "at " << i;
    EXPECT_EQ(delegate->maxConcurrentCalls(), 1);
}

TEST_F(GCDAsyncUdpSocketTest, DestroyingTheSocketWithWorkQueuedIsSafe)
{
    ManualQueue queue;
    GatedResolver resolver(peer->address());
    resolver.addGate("held.test");
    // Declared outside the block so it can be joined after the socket is gone; the resolver it
    // opens outlives the socket.
    std::thread opener;
    {
        GCDAsyncUdpSocket sock(delegate, queue, &resolver);
        ASSERT_TRUE(sock.bindToPort(0));
        ASSERT_TRUE(sock.beginReceiving());
        // When the socket is destroyed, three kinds of work are pending: a gated lookup, a send
        // queued behind it, and a queued Received call.
        sock.sendData(bytes("first"), "held.test", peer->port(), 5.0, 1);
        sock.sendData(bytes("second"), "127.0.0.1", peer->port(), 5.0, 2);
        peer->sendTo("incoming", loopback4(sock.localPort4()));
        ASSERT_TRUE(queue.waitForWork(kPatience));
        ASSERT_TRUE(resolver.waitForLookup("held.test", kPatience));
        // The destructor waits for the lookup in progress; let it finish a little later.
        opener = std::thread([&] {
            std::this_thread::sleep_for(100ms);
            resolver.open("held.test");
        });
    }
    opener.join();
    // After destruction, running the queue must produce no events, and neither datagram may reach
    // the peer.
    queue.runAll();
    EXPECT_TRUE(delegate->events().empty());
    EXPECT_FALSE(peer->receive(0.2).has_value());
}

TEST_F(GCDAsyncUdpSocketTest, DelegateMayDestroyTheSocketFromInsideACall)
{
    auto sock = std::make_unique<GCDAsyncUdpSocket>(delegate, mainQueue);
    ASSERT_TRUE(sock->bindToPort(0));
    ASSERT_TRUE(sock->beginReceiving());
    delegate->onEvent = [&](GCDAsyncUdpSocket& from, const UdpEvent& event) {
        EXPECT_EQ(&from, sock.get());
        // Destroys the socket from inside its own Received callback, and the socket must tolerate
        // this.
        if (event.kind == Kind::Received) sock.reset();
    };
    const SocketAddress target = loopback4(sock->localPort4());
    peer->sendTo("one", target);
    peer->sendTo("two", target);
    // Two datagrams were sent, but only one Received is counted. After the loop runs another 0.2
    // s, the second is still never delivered once the socket is gone.
    ASSERT_TRUE(loop.runUntil([&] { return sock == nullptr; }, kPatience));
    loop.runFor(0.2);
    EXPECT_EQ(delegate->count(Kind::Received), 1u);
}

}  // namespace
}  // namespace vantorel
