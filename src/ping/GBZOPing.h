#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/LivenessToken.h"
#include "base/Logger.h"
#include "base/TaskQueue.h"
#include "ping/GBPingSummary.h"
#include "ping/GBZOPingDelegate.h"
#include "ping/IcmpPacket.h"
#include "ping/IcmpSocket.h"
#include "platform/RunLoop.h"

namespace vantorel {

// Sends ICMP echo requests (IPv4 or IPv6) to one host at a time from a queue and reports each
// outcome to the delegate that queued it.
//
// The time-out runs from the start of each ping and covers the host name lookup as well as the
// wait for the reply: a lookup the resolver holds longer ends the ping as a failure to send
// when the time is up (the lookup itself runs out on a HostLookup thread), and a reply that does
// not come in what is left ends it through pingDidTimeoutWithSummary.
//
// Threads: queueing, starting, completion and every delegate callback run on the main thread
// (the run loop's); the wait for the name lookup, socket set-up and sending run on the engine's
// serial worker "Ping setup queue"; each ping waits for its reply on a thread of its own
// ("listenThread") that blocks in one poll() until the deadline. Results reach the main thread
// through RunLoop::post.
//
// Destroying the engine (on the main thread) abandons the ping under way and the queue: no
// callback follows, the threads are joined and the socket closed, without waiting for a lookup.
class GBZOPing {
public:
    static constexpr std::uint64_t kPayloadSize = 56;
    static constexpr std::uint64_t kTimeToLive = 49;
    // Sequence numbers run 0 to 99, then start again at 0.
    static constexpr std::uint64_t kSequenceNumberLimit = 100;
    // Seconds between a completion and the start of the next queued ping.
    static constexpr double kQueueGap = 0.2;
    // The wait for a reply when the time-out is 0.
    static constexpr int kDefaultWaitMilliseconds = 2000;

    GBZOPing(RunLoop& runLoop, Logger& logger, icmp::SocketOpener socketOpener = icmp::systemSocketOpener());
    ~GBZOPing();
    GBZOPing(const GBZOPing&) = delete;
    GBZOPing& operator=(const GBZOPing&) = delete;

    // Queues a ping to a host name or numeric address; the delegate must outlive the ping or
    // the engine. Nothing happens when either is missing. Starts at once when the engine is idle.
    void addPingToQueue(std::optional<std::string> host, GBZOPingDelegate* delegate);

    // Seconds from the start of a ping to its end, lookup included; 0 means 2 s. Read when a
    // ping starts.
    double timeout() const { return timeout_; }
    void setTimeout(double seconds) { timeout_ = seconds; }
    // Writes the engine's progress messages to the system log.
    bool debug() const { return debug_; }
    void setDebug(bool on) { debug_ = on; }

    // The receiver of the ping under way; null between pings.
    GBZOPingDelegate* delegate() const { return delegate_; }
    std::uint16_t identifier() const { return identifier_; }
    std::uint64_t nextSequenceNumber() const { return nextSequenceNumber_; }
    // Taken modulo 100; meant for idle moments.
    void setNextSequenceNumber(std::uint64_t number) { nextSequenceNumber_ = number % kSequenceNumberLimit; }
    // The ICMP socket of the ping under way, 0 when closed.
    int socket() const { return socket_; }
    // The resolved socket address of the latest ping, and its numeric text.
    std::vector<std::uint8_t> hostAddress() const;
    std::string hostAddressString() const;
    // AF_INET or AF_INET6; 0 without an address or when it is shorter than 16 bytes.
    int hostAddressFamily() const;
    bool isPinging() const { return isPinging_; }
    // No ping under way.
    bool isReady() const { return !isPinging_; }
    std::size_t pendingPingCount() const { return pendingPings_.size(); }
    const std::string& setupQueueName() const { return setupQueue_.name(); }

    static std::optional<std::string> sourceAddressInPacket(icmp::Bytes packet)
    {
        return icmp::sourceAddressInPacket(packet);
    }
    static std::optional<std::size_t> icmp4HeaderOffsetInPacket(icmp::Bytes packet)
    {
        return icmp::icmp4HeaderOffsetInPacket(packet);
    }
    static std::optional<icmp::Bytes> icmp4InPacket(icmp::Bytes packet) { return icmp::icmp4InPacket(packet); }

    // The poll() time-out for a `timeout` in seconds: milliseconds, truncated; 2000 when that
    // is not positive.
    static int waitMilliseconds(double timeout);

private:
    struct PendingPing {
        std::string host;
        GBZOPingDelegate* delegatePtr = nullptr;
    };
    struct PingRun;
    struct Completion;

    // Main thread.
    void startNextPingFromQueue();
    void completePing(std::uint64_t generation, Completion completion);
    void pingCompleteTasks();
    void sendDidSend(std::uint64_t generation, const GBPingSummary& summary);

    // Setup worker.
    void setUpPing(const std::shared_ptr<PingRun>& run);
    void sendPing(const std::shared_ptr<PingRun>& run);
    void failSetUp(const std::shared_ptr<PingRun>& run, const std::string& message);

    // Listening thread.
    void pollSocket(const std::shared_ptr<PingRun>& run);
    void listenOnce(const std::shared_ptr<PingRun>& run);

    // Any thread: hands the ping's one outcome to the main thread, unless it has one already.
    void finishFromBackground(const std::shared_ptr<PingRun>& run, Completion completion);
    void debugLog(std::string_view message) const;
    static std::uint16_t randomIdentifier();

    RunLoop& runLoop_;
    Logger& logger_;
    icmp::SocketOpener socketOpener_;

    // Main thread only.
    std::deque<PendingPing> pendingPings_;
    std::unique_ptr<Timer> pingQueueSendTimer_;
    GBZOPingDelegate* delegate_ = nullptr;
    std::shared_ptr<PingRun> current_;
    std::uint64_t generation_ = 0;
    bool isPinging_ = false;
    double timeout_ = 0.0;
    // Posted work checks this before touching the engine: it expires with the engine.
    LivenessToken alive_;

    // Shared with the worker and the listening thread.
    std::atomic<bool> debug_{false};
    std::atomic<std::uint16_t> identifier_;
    std::atomic<std::uint64_t> nextSequenceNumber_{0};
    std::atomic<int> socket_{0};
    std::atomic<bool> permissionWarningLogged_{false};
    mutable std::mutex addressMutex_;
    std::vector<std::uint8_t> hostAddress_;
    std::string hostAddressString_;

    // Last member: its thread stops before the members above go. A set-up step not yet started
    // when the engine goes is dropped.
    SerialTaskQueue setupQueue_{"Ping setup queue", PendingTasks::Drop};
};

}  // namespace vantorel
