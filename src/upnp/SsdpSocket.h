#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

// The manager's UDP endpoint for SSDP: bound to a port the system chooses, it sends the search to
// the multicast group and hears the unicast answers. Datagrams arrive on the main thread.
class SsdpSocket {
public:
    using Receiver = std::function<void(const std::vector<std::uint8_t>& datagram, const std::string& fromHost)>;
    virtual ~SsdpSocket() = default;
    // Binds to port 0; false, with the system's reason in `error`, when that fails.
    virtual bool bindToPort0(std::string& error) = 0;
    virtual void beginReceiving() = 0;
    virtual void sendData(std::vector<std::uint8_t> data, const std::string& host, std::uint16_t port,
                          double timeout) = 0;
    virtual void close() = 0;
};

// Makes a socket whose datagrams go to `receiver`.
using SsdpSocketFactory = std::function<std::unique_ptr<SsdpSocket>(SsdpSocket::Receiver receiver)>;

}  // namespace vantorel
