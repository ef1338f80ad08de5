#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/UniqueFd.h"
#include "udp/GCDAsyncUdpSocket.h"

namespace vantorel::test {

std::vector<std::uint8_t> bytes(std::string_view text);
std::string text(const std::vector<std::uint8_t>& data);

// A delegate queue that runs nothing until the test says so.
class ManualQueue final : public DispatchQueue {
public:
    void async(std::function<void()> work) override;
    std::size_t size() const;
    // Runs queued work, including work queued meanwhile, until none is left.
    void runAll();
    // Waits (really) until some work is queued.
    bool waitForWork(double seconds) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<std::function<void()>> work_;
};

// One delegate call as the socket made it.
struct UdpEvent {
    enum class Kind { Received, Sent, NotSent, Closed };
    Kind kind;
    std::int64_t tag = 0;
    std::string data;
    std::optional<SocketAddress> from;
    std::optional<UdpError> error;
};

// Records every call; notices calls that overlap in time.
class RecordingDelegate : public GCDAsyncUdpSocketDelegate {
public:
    void udpSocketDidReceiveData(GCDAsyncUdpSocket& sock, const std::vector<std::uint8_t>& data,
                                 const SocketAddress& fromAddress, const void* filterContext) override;
    void udpSocketDidSendDataWithTag(GCDAsyncUdpSocket& sock, std::int64_t tag) override;
    void udpSocketDidNotSendDataWithTag(GCDAsyncUdpSocket& sock, std::int64_t tag, const UdpError& error) override;
    void udpSocketDidClose(GCDAsyncUdpSocket& sock, const std::optional<UdpError>& error) override;

    std::vector<UdpEvent> events() const;
    std::size_t count(UdpEvent::Kind kind) const;
    // Waits (really) until `predicate` holds over the events, for calls made on other threads.
    bool waitFor(const std::function<bool(const std::vector<UdpEvent>&)>& predicate, double seconds) const;
    int maxConcurrentCalls() const { return maxConcurrent_.load(); }

    // Runs inside every call, after it is recorded.
    std::function<void(GCDAsyncUdpSocket&, const UdpEvent&)> onEvent;

private:
    void record(GCDAsyncUdpSocket& sock, UdpEvent event);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<UdpEvent> events_;
    std::atomic<int> concurrent_{0};
    std::atomic<int> maxConcurrent_{0};
};

// A plain UDP socket on a loopback address, standing for the far end.
class PeerSocket {
public:
    // None when the loopback address of that family is missing.
    static std::optional<PeerSocket> open(AddressFamily family);

    std::uint16_t port() const { return address_.port(); }
    const SocketAddress& address() const { return address_; }
    struct Datagram {
        std::string data;
        SocketAddress from;
    };
    // Waits up to `seconds` for one datagram.
    std::optional<Datagram> receive(double seconds);
    void sendTo(std::string_view data, const SocketAddress& to);

private:
    PeerSocket() = default;
    UniqueFd fd_;
    SocketAddress address_;
};

// A resolver whose lookups of a name wait until the test opens that name's gate; names without a
// gate resolve at once to the loopback address of `target`.
class GatedResolver final : public HostResolver {
public:
    explicit GatedResolver(SocketAddress target) : target_(target) {}
    HostResolution resolve(const std::string& host, std::uint16_t port) override;
    void addGate(const std::string& host);
    void open(const std::string& host);
    void openAll();
    // Waits until a lookup of `host` has begun.
    bool waitForLookup(const std::string& host, double seconds);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, bool> gates_;  // host -> open
    std::map<std::string, int> lookups_;
    SocketAddress target_;
};

}  // namespace vantorel::test
