#pragma once

#include <memory>

#include "platform/RunLoop.h"
#include "udp/DispatchQueue.h"
#include "upnp/SsdpSocket.h"

namespace vantorel {

class GCDAsyncUdpSocket;

// The SSDP endpoint on the asynchronous UDP socket, with the main queue as its delegate queue.
class UdpSsdpSocket final : public SsdpSocket {
public:
    UdpSsdpSocket(RunLoop& runLoop, Receiver receiver);
    ~UdpSsdpSocket() override;

    bool bindToPort0(std::string& error) override;
    void beginReceiving() override;
    void sendData(std::vector<std::uint8_t> data, const std::string& host, std::uint16_t port,
                  double timeout) override;
    void close() override;

    // A factory for the manager.
    static SsdpSocketFactory factory(RunLoop& runLoop);

private:
    class Delegate;
    RunLoopQueue mainQueue_;
    std::shared_ptr<Delegate> delegate_;
    std::unique_ptr<GCDAsyncUdpSocket> socket_;
};

}  // namespace vantorel
