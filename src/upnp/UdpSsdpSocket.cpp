/*
 * Implements SsdpSocket on a GCDAsyncUdpSocket that uses the given run loop as its queue. An inner
 * delegate receives each datagram and passes the bytes and the sender's host to the Receiver the
 * socket was made with. Binding, receiving, sending and closing are passed straight to the UDP
 * socket. The factory captures the run loop by reference, so the run loop has to outlive the
 * factory and every socket it makes.
 */
#include "upnp/UdpSsdpSocket.h"

#include <utility>

#include "udp/GCDAsyncUdpSocket.h"

namespace vantorel {

class UdpSsdpSocket::Delegate final : public GCDAsyncUdpSocketDelegate {
public:
    explicit Delegate(Receiver receiver) : receiver_(std::move(receiver)) {}
    void udpSocketDidReceiveData(GCDAsyncUdpSocket&, const std::vector<std::uint8_t>& data,
                                 const SocketAddress& fromAddress, const void*) override
    {
        // Only the sender's host is passed on; its port and the filter context are dropped.
        receiver_(data, fromAddress.host());
    }

private:
    Receiver receiver_;
};

// The delegate is shared with the UDP socket, which calls it on mainQueue_.
UdpSsdpSocket::UdpSsdpSocket(RunLoop& runLoop, Receiver receiver)
    : mainQueue_(runLoop), delegate_(std::make_shared<Delegate>(std::move(receiver))),
      socket_(std::make_unique<GCDAsyncUdpSocket>(delegate_, mainQueue_))
{
}

// The socket goes first: it waits for a delegate call in progress and drops the queued ones.
UdpSsdpSocket::~UdpSsdpSocket() { socket_.reset(); }

bool UdpSsdpSocket::bindToPort0(std::string& error)
{
    UdpError failure;
    // `error` is written only when binding fails; on success it keeps whatever it held before.
    if (socket_->bindToPort(0, &failure)) return true;
    error = failure.description();
    return false;
}

void UdpSsdpSocket::beginReceiving() { socket_->beginReceiving(); }

void UdpSsdpSocket::sendData(std::vector<std::uint8_t> data, const std::string& host, std::uint16_t port,
                             double timeout)
{
    socket_->sendData(std::move(data), host, port, timeout, 0);
}

void UdpSsdpSocket::close() { socket_->close(); }

SsdpSocketFactory UdpSsdpSocket::factory(RunLoop& runLoop)
{
    // Each call makes a new socket on the same run loop with its own receiver.
    return [&runLoop](Receiver receiver) -> std::unique_ptr<SsdpSocket> {
        return std::make_unique<UdpSsdpSocket>(runLoop, std::move(receiver));
    };
}

}  // namespace vantorel
