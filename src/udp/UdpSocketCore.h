/*
 * Declares the socket engine, which is also its own SocketQueue's handler: public calls hand work
 * to the queue, and poll readiness and deadlines come back through the three overrides. Results go
 * to the delegate through the shared DelegateChannel. Only the two local ports are atomic, because
 * they are read from other threads without going through the queue.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/UniqueFd.h"
#include "udp/AddressSelection.h"
#include "udp/DelegateChannel.h"
#include "udp/HostResolver.h"
#include "udp/ResolverThread.h"
#include "udp/SocketQueue.h"
#include "udp/UdpError.h"

namespace vantorel {

// The working part of GCDAsyncUdpSocket: the two descriptors, the send queue and its time-out,
// and receiving. All state below is touched only on the socket queue's thread; the public
// operations hand their work to it.
class UdpSocketCore final : private SocketQueue::Handler {
public:
    UdpSocketCore(std::shared_ptr<DelegateChannel> channel, HostResolver& resolver);
    ~UdpSocketCore() override;
    UdpSocketCore(const UdpSocketCore&) = delete;
    UdpSocketCore& operator=(const UdpSocketCore&) = delete;

    // Returns false on failure and copies the error into `*error` when it is not null.
    bool bindToPort(std::uint16_t port, UdpError* error);
    bool beginReceiving(UdpError* error);
    void pauseReceiving();
    void sendData(std::vector<std::uint8_t> data, std::string host, std::uint16_t port, double timeout,
                  std::int64_t tag);
    void close();

    // Readable from any thread; 0 until a bind succeeds and again after a close.
    std::uint16_t localPort4() const { return localPort4_.load(); }
    std::uint16_t localPort6() const { return localPort6_.load(); }

private:
    // One queued datagram.
    struct SendPacket {
        std::vector<std::uint8_t> buffer;
        // Seconds; a negative value means no time-out.
        double timeout = -1.0;
        std::int64_t tag = 0;
        // While true, a packet at the head of the queue waits, and resolutionFinished resumes it.
        bool resolveInProgress = false;
        // Filled by enqueueSend for literal hosts or by resolutionFinished.
        std::vector<SocketAddress> resolvedAddresses;
        // Set for an empty host or a failed lookup, and reported when the packet reaches the head.
        std::optional<UdpError> resolveError;
        // Chosen once from resolvedAddresses and reused when the send is retried.
        std::optional<SocketAddress> address;
    };
    using Packet = std::shared_ptr<SendPacket>;

    bool createSockets(UdpError& error);
    void closeWithError(std::optional<UdpError> error);
    void updateLocalPorts();

    void enqueueSend(Packet packet, const std::string& host, std::uint16_t port);
    void resolutionFinished(const Packet& packet, HostResolution resolution);
    void maybeDequeueSend();
    void startCurrentSend();
    void continueCurrentSend();
    void doSend();
    void finishCurrentSend(std::optional<UdpError> error);
    int sendDescriptor() const;
    AddressPolicy sendPolicy() const;

    void receiveFrom(int fd);

    void prepareWait(std::vector<SocketQueue::Watch>& watches,
                     std::optional<SocketQueue::Clock::time_point>& deadline) override;
    void descriptorReady(int fd, bool readable, bool writable) override;
    void deadlineReached() override;

    std::shared_ptr<DelegateChannel> channel_;
    // Built from the HostResolver passed to the constructor and stopped in the destructor after
    // the queue.
    ResolverThread resolver_;

    UniqueFd socket4FD_;
    UniqueFd socket6FD_;
    // True once sockets exist, whether from bind or from the first send; didBind_ follows only an
    // explicit bind.
    bool didCreateSockets_ = false;
    bool didBind_ = false;
    bool receiving_ = false;
    std::atomic<std::uint16_t> localPort4_{0};
    std::atomic<std::uint16_t> localPort6_{0};

    std::deque<Packet> sendQueue_;
    // Null when no send is in progress; only one packet is sent at a time.
    Packet currentSend_;
    std::optional<SocketQueue::Clock::time_point> sendDeadline_;
    bool waitingForWritable_ = false;
    // Stops maybeDequeueSend from re-entering itself when a send finishes immediately.
    bool dequeuing_ = false;

    // Reused by every recvfrom.
    std::vector<std::uint8_t> receiveBuffer_;

    // Last, so that its thread starts after everything it uses exists.
    SocketQueue queue_;
};

}  // namespace vantorel
