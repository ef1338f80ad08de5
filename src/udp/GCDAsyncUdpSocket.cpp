/*
 * A thin front for the socket: each operation forwards to UdpSocketCore, and delegate calls reach
 * the owner through a shared DelegateChannel that the core is given at construction. The
 * delegate's base methods are empty, so a delegate that overrides nothing ignores every event.
 * Destruction detaches the channel before tearing down the core.
 */
#include "udp/GCDAsyncUdpSocket.h"

#include "udp/DelegateChannel.h"
#include "udp/UdpSocketCore.h"

namespace vantorel {

void GCDAsyncUdpSocketDelegate::udpSocketDidReceiveData(GCDAsyncUdpSocket&, const std::vector<std::uint8_t>&,
                                                        const SocketAddress&, const void*)
{
}

void GCDAsyncUdpSocketDelegate::udpSocketDidSendDataWithTag(GCDAsyncUdpSocket&, std::int64_t) {}

void GCDAsyncUdpSocketDelegate::udpSocketDidNotSendDataWithTag(GCDAsyncUdpSocket&, std::int64_t, const UdpError&) {}

void GCDAsyncUdpSocketDelegate::udpSocketDidClose(GCDAsyncUdpSocket&, const std::optional<UdpError>&) {}

// channel_ is declared before core_, so it is built first and the core receives a live channel; a
// null resolver falls back to the process-wide system resolver.
GCDAsyncUdpSocket::GCDAsyncUdpSocket(std::weak_ptr<GCDAsyncUdpSocketDelegate> delegate, DispatchQueue& delegateQueue,
                                     HostResolver* resolver)
    : channel_(std::make_shared<DelegateChannel>(delegateQueue, std::move(delegate), *this)),
      core_(std::make_unique<UdpSocketCore>(channel_, resolver != nullptr ? *resolver : SystemHostResolver::shared()))
{
}

GCDAsyncUdpSocket::~GCDAsyncUdpSocket()
{
    // Delegate calls first: none may start (or still run elsewhere) once the socket is gone.
    channel_->detachSender();
    // A scheduled delivery task holds its own reference to the channel and may outlive the socket,
    // but with the sender detached it starts no more calls.
    core_.reset();
}

void GCDAsyncUdpSocket::setDelegate(std::weak_ptr<GCDAsyncUdpSocketDelegate> delegate)
{
    channel_->setDelegate(std::move(delegate));
}

bool GCDAsyncUdpSocket::bindToPort(std::uint16_t port, UdpError* error) { return core_->bindToPort(port, error); }

bool GCDAsyncUdpSocket::beginReceiving(UdpError* error) { return core_->beginReceiving(error); }

void GCDAsyncUdpSocket::pauseReceiving() { core_->pauseReceiving(); }

void GCDAsyncUdpSocket::sendData(std::vector<std::uint8_t> data, const std::string& host, std::uint16_t port,
                                 double timeout, std::int64_t tag)
{
    core_->sendData(std::move(data), host, port, timeout, tag);
}

void GCDAsyncUdpSocket::close() { core_->close(); }

std::uint16_t GCDAsyncUdpSocket::localPort4() const { return core_->localPort4(); }

std::uint16_t GCDAsyncUdpSocket::localPort6() const { return core_->localPort6(); }

}  // namespace vantorel
