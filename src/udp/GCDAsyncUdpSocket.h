#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "udp/DispatchQueue.h"
#include "udp/HostResolver.h"
#include "udp/SocketAddress.h"
#include "udp/UdpError.h"

namespace vantorel {

class GCDAsyncUdpSocket;
class DelegateChannel;
class UdpSocketCore;

// What a socket tells its owner. Every call runs on the socket's delegate queue, one at a time
// and in the order the events happened, even when that queue is concurrent. A call the
// delegate does not override does nothing, which stands for "not implemented".
//
// The `sock` reference is valid for the duration of the call. Calls that were queued before
// close() returned, or before the socket was destroyed, are not made.
class GCDAsyncUdpSocketDelegate {
public:
    virtual ~GCDAsyncUdpSocketDelegate() = default;

    // One received datagram: its payload and its sender. The filter context is always null
    // (receive filters do not exist here).
    virtual void udpSocketDidReceiveData(GCDAsyncUdpSocket& sock, const std::vector<std::uint8_t>& data,
                                         const SocketAddress& fromAddress, const void* filterContext);
    virtual void udpSocketDidSendDataWithTag(GCDAsyncUdpSocket& sock, std::int64_t tag);
    virtual void udpSocketDidNotSendDataWithTag(GCDAsyncUdpSocket& sock, std::int64_t tag, const UdpError& error);
    // After close(), or after a receive error closed the socket (then with that error).
    virtual void udpSocketDidClose(GCDAsyncUdpSocket& sock, const std::optional<UdpError>& error);
};

// An asynchronous UDP endpoint with an IPv4 and an IPv6 socket. All socket work runs on the
// socket's own serial thread; delegate calls are handed to the delegate queue.
//
// The delegate is held weakly: each call locks it for its duration, and a delegate that has
// gone away gets no calls. An owner kept in a shared_ptr passes a weak_ptr to itself. An owner
// that is not, and whose delegate queue is its own thread (the main queue), may pass a
// non-owning shared_ptr that it keeps as a member (or clear it with setDelegate({})): calls and
// destruction then happen on the same thread, so none can run half-way through its destructor.
//
// Every operation may be called from any thread, delegate calls included. bindToPort,
// beginReceiving and close wait for the socket thread; the others return at once.
//
// Destroying the socket closes it without a close call to the delegate, waits for a delegate
// call that is running on another thread, drops queued sends and waits for a name lookup in
// progress. It may be destroyed from inside one of its own delegate calls.
class GCDAsyncUdpSocket {
public:
    // `delegateQueue` and `resolver` (the system resolver when null) must outlive the socket.
    GCDAsyncUdpSocket(std::weak_ptr<GCDAsyncUdpSocketDelegate> delegate, DispatchQueue& delegateQueue,
                      HostResolver* resolver = nullptr);
    ~GCDAsyncUdpSocket();
    GCDAsyncUdpSocket(const GCDAsyncUdpSocket&) = delete;
    GCDAsyncUdpSocket& operator=(const GCDAsyncUdpSocket&) = delete;

    void setDelegate(std::weak_ptr<GCDAsyncUdpSocketDelegate> delegate);

    // Binds the IPv4 socket to 0.0.0.0 and the IPv6 socket to :: on `port` (0: a port the
    // system chooses for each). Refused once bound.
    bool bindToPort(std::uint16_t port, UdpError* error = nullptr);

    // Starts delivering every received datagram; does nothing while already receiving.
    bool beginReceiving(UdpError* error = nullptr);
    // Stops reading; datagrams wait in the system's buffer until beginReceiving.
    void pauseReceiving();

    // Queues one datagram to `host` (an address literal or a name, resolved off the socket
    // thread). `timeout` seconds (negative: none) run from the moment the datagram reaches the
    // head of the send queue. The delegate learns the outcome with `tag`.
    void sendData(std::vector<std::uint8_t> data, const std::string& host, std::uint16_t port, double timeout,
                  std::int64_t tag);

    // Closes both sockets and drops queued sends; delegate calls not yet made are not made,
    // except the close call itself. The socket can be bound again afterwards.
    void close();

    // Ports the sockets are bound to (0 while not bound or when the family is unavailable).
    std::uint16_t localPort4() const;
    std::uint16_t localPort6() const;

    // Sizes of the largest datagrams received and sent; they also set the socket buffers.
    static constexpr std::uint16_t max4ReceiveSize = 65535;
    static constexpr std::uint32_t max6ReceiveSize = 65535;
    static constexpr std::uint16_t maxSendSize = 65535;

private:
    std::shared_ptr<DelegateChannel> channel_;
    std::unique_ptr<UdpSocketCore> core_;
};

}  // namespace vantorel
