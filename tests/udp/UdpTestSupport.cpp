/*
 * Test doubles for the UDP socket tests: a dispatch queue that holds delegate work until the test
 * drains it, a delegate that logs every callback and tracks how many ran at once, a loopback
 * datagram socket acting as the remote end, and a host resolver whose lookups can be held back per
 * name. Each helper with shared state guards it with one mutex and signals a condition variable on
 * every change. Test threads can therefore block in the wait methods until socket threads catch
 * up. Those waits use real time, while ManualQueue::runAll runs queued work on the caller's own
 * thread.
 */
#include "UdpTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace vantorel::test {

using namespace std::chrono;

// Copies each character into one byte with no encoding conversion, so embedded zero characters are
// kept.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Inverse of bytes: each byte becomes one char, so text(bytes(s)) equals s.
std::string text(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

void ManualQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    // The mutex is released before notifying, so a woken waitForWork can take it at once; the work
    // itself only runs later, in runAll.
    changed_.notify_all();
}

std::size_t ManualQueue::size() const
{
    std::lock_guard lock(mutex_);
    return work_.size();
}

// Pops one item at a time and runs it with the mutex released, so work may call async on this
// queue without deadlocking. Work queued that way runs in the same call, because the loop
// re-checks the deque until it is empty.
void ManualQueue::runAll()
{
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex_);
            if (work_.empty()) return;
            next = std::move(work_.front());
            work_.pop_front();
        }
        next();
    }
}

// Returns true as soon as the deque is non-empty (immediately if it already is) and false if
// `seconds` pass with nothing queued; it neither runs nor removes the work.
bool ManualQueue::waitForWork(double seconds) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, duration<double>(seconds), [this] { return !work_.empty(); });
}

// concurrent_ counts calls currently inside record, and maxConcurrent_ keeps the highest count
// seen. For example, two threads entering together read 1 and 2, so maxConcurrent_ becomes 2 and
// maxConcurrentCalls shows that the delegate was called in parallel.
void RecordingDelegate::record(GCDAsyncUdpSocket& sock, UdpEvent event)
{
    const int now = ++concurrent_;
    int seen = maxConcurrent_.load();
    // Raises the maximum only upward. A failed exchange reloads `seen` with the current maximum,
    // and the loop stops once another thread has stored a value at least as large.
    while (now > seen && !maxConcurrent_.compare_exchange_weak(seen, now)) {}
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    changed_.notify_all();
    // onEvent runs outside the mutex, so a handler can call events(), count() or the socket
    // without self-deadlock. The counter drops only after the handler returns, so work done in
    // onEvent counts as part of the call.
    if (onEvent) onEvent(sock, event);
    --concurrent_;
}

void RecordingDelegate::udpSocketDidReceiveData(GCDAsyncUdpSocket& sock, const std::vector<std::uint8_t>& data,
                                                const SocketAddress& fromAddress, const void* filterContext)
{
    // No test installs a receive filter, so a non-null context fails the test; the event is still
    // recorded.
    EXPECT_EQ(filterContext, nullptr);
    // Received events carry tag 0 and the payload converted to a string.
    record(sock, UdpEvent{UdpEvent::Kind::Received, 0, text(data), fromAddress, std::nullopt});
}

void RecordingDelegate::udpSocketDidSendDataWithTag(GCDAsyncUdpSocket& sock, std::int64_t tag)
{
    record(sock, UdpEvent{UdpEvent::Kind::Sent, tag, {}, std::nullopt, std::nullopt});
}

void RecordingDelegate::udpSocketDidNotSendDataWithTag(GCDAsyncUdpSocket& sock, std::int64_t tag, const UdpError& error)
{
    record(sock, UdpEvent{UdpEvent::Kind::NotSent, tag, {}, std::nullopt, error});
}

void RecordingDelegate::udpSocketDidClose(GCDAsyncUdpSocket& sock, const std::optional<UdpError>& error)
{
    record(sock, UdpEvent{UdpEvent::Kind::Closed, 0, {}, std::nullopt, error});
}

// Returns a copy taken under the lock, so callers can inspect it while other threads keep
// appending.
std::vector<UdpEvent> RecordingDelegate::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

std::size_t RecordingDelegate::count(UdpEvent::Kind kind) const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(events_.begin(), events_.end(), [kind](const UdpEvent& event) { return event.kind == kind; }));
}

// The predicate runs with the mutex held, so it must not call events() or count() on this
// delegate. The result is false if the predicate still fails after `seconds`.
bool RecordingDelegate::waitFor(const std::function<bool(const std::vector<UdpEvent>&)>& predicate,
                                double seconds) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, duration<double>(seconds), [&] { return predicate(events_); });
}

// Binds to port 0 on the family's loopback literal so the kernel picks a free port, then reads the
// bound address back with getsockname so port() and address() report the real endpoint. Returns
// none when the socket cannot be created or bound.
std::optional<PeerSocket> PeerSocket::open(AddressFamily family)
{
    const bool v6 = family == AddressFamily::IPv6;
    PeerSocket peer;
    // SOCK_CLOEXEC keeps the descriptor from being inherited across exec.
    peer.fd_.reset(::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!peer.fd_.valid()) return std::nullopt;
    auto loopback = SocketAddress::fromLiteral(v6 ? "::1" : "127.0.0.1", 0);
    if (!loopback) return std::nullopt;
    if (::bind(peer.fd_.get(), static_cast<const sockaddr*>(loopback->sockaddr()),
               static_cast<socklen_t>(loopback->length())) != 0)
        return std::nullopt;
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    ::getsockname(peer.fd_.get(), reinterpret_cast<sockaddr*>(&storage), &length);
    peer.address_ = *SocketAddress::fromSockaddr(&storage, length);
    return peer;
}

std::optional<PeerSocket::Datagram> PeerSocket::receive(double seconds)
{
    pollfd entry{fd_.get(), POLLIN, 0};
    // Anything but exactly one ready descriptor gives none; that covers both timeout (0) and error
    // (-1). Seconds are truncated to whole milliseconds, so 0.0005 becomes a zero-timeout poll.
    if (::poll(&entry, 1, static_cast<int>(seconds * 1000)) != 1) return std::nullopt;
    // 65536 bytes holds any UDP payload, so recvfrom cannot truncate a datagram.
    std::vector<char> buffer(65536);
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    const ssize_t received =
        ::recvfrom(fd_.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (received < 0) return std::nullopt;
    return Datagram{std::string(buffer.data(), static_cast<std::size_t>(received)),
                    *SocketAddress::fromSockaddr(&from, length)};
}

void PeerSocket::sendTo(std::string_view data, const SocketAddress& to)
{
    const ssize_t sent = ::sendto(fd_.get(), data.data(), data.size(), 0, static_cast<const sockaddr*>(to.sockaddr()),
                                  static_cast<socklen_t>(to.length()));
    // ASSERT_EQ returns only from this helper, so a short send marks the test failed while the
    // caller carries on.
    ASSERT_EQ(sent, static_cast<ssize_t>(data.size()));
}

// Counts the lookup and wakes waitForLookup before blocking, so a test can see a lookup has
// started while it is still held. A gated host waits until open or openAll sets its flag, and
// ungated hosts answer at once. Every answer is target_'s host with the requested port, whatever
// name was asked.
HostResolution GatedResolver::resolve(const std::string& host, std::uint16_t port)
{
    std::unique_lock lock(mutex_);
    ++lookups_[host];
    changed_.notify_all();
    // The wait releases the mutex while blocked, so open and openAll can run from the test thread.
    if (gates_.count(host) != 0) changed_.wait(lock, [&] { return gates_[host]; });
    HostResolution result;
    result.addresses.push_back(*SocketAddress::fromLiteral(target_.host(), port));
    return result;
}

// A gate only holds lookups that start after it is added, because resolve checks gates_ once on
// entry.
void GatedResolver::addGate(const std::string& host)
{
    std::lock_guard lock(mutex_);
    gates_[host] = false;
}

void GatedResolver::open(const std::string& host)
{
    {
        std::lock_guard lock(mutex_);
        gates_[host] = true;
    }
    changed_.notify_all();
}

void GatedResolver::openAll()
{
    {
        std::lock_guard lock(mutex_);
        for (auto& [host, isOpen] : gates_) isOpen = true;
    }
    changed_.notify_all();
}

// Returns true at once if any lookup of host has already begun; operator[] inserts a zero count
// for a host not yet seen.
bool GatedResolver::waitForLookup(const std::string& host, double seconds)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, duration<double>(seconds), [&] { return lookups_[host] > 0; });
}

}  // namespace vantorel::test
