/*
 * Does the UDP socket's work on its serial queue. Public calls from any thread either run
 * synchronously on the queue (bind, begin receiving, close) or are posted to it (pause, send).
 * Sends pass through a FIFO with one current packet at a time: the host is checked, parsed as a
 * literal or looked up in the background, an address is chosen from the families whose sockets
 * exist, and sendto is retried when the socket turns writable or abandoned when the deadline
 * passes. The queue asks this class which descriptors to poll and when the deadline is. Sends,
 * failures, received datagrams and closes reach the delegate as closures queued on the delegate
 * channel.
 */
#include "udp/UdpSocketCore.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "udp/GCDAsyncUdpSocket.h"

namespace vantorel {

namespace {

constexpr const char* kNoDelegate = "Attempting to use socket without a delegate. Set a delegate first.";
constexpr const char* kBoundTwice = "Cannot bind a socket more than once.";
constexpr const char* kNotBound =
    "Must bind socket before you can receive data. You can do this explicitly via bind, or implicitly via connect "
    "or by sending data.";
constexpr const char* kNilHost = "The host param is nil. Should be domain name or IP address string.";
constexpr const char* kSendTimedOut = "Send operation timed out";

// A burst of datagrams is read in slices so queued operations (a pause, a close) get their turn.
constexpr int kReadsPerWakeUp = 32;

// True on success; on failure errno is left for the caller to turn into a UdpError.
bool setIntOption(int fd, int level, int name, int value)
{
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

// Unavailable lets createSockets carry on with the other family, while Failed stops it.
enum class CreateResult { Created, Unavailable, Failed };

// One configured UDP socket of `domain`. Unavailable when the kernel lacks the family.
CreateResult createSocket(int domain, int receiveSize, UniqueFd& out, UdpError& error)
{
    // SOCK_CLOEXEC keeps the descriptor from being inherited across exec.
    UniqueFd fd(::socket(domain, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (!fd.valid()) {
        // Only a missing address family counts as Unavailable; any other socket() error fails the
        // whole creation.
        if (errno == EAFNOSUPPORT) return CreateResult::Unavailable;
        error = UdpError::posixError(errno, "Error in socket() function");
        return CreateResult::Failed;
    }
    // The existing flags are read and kept. Non-blocking mode makes sendto and recvfrom return
    // EAGAIN instead of blocking the queue's thread, which then waits in poll.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
        error = UdpError::posixError(errno, "Error enabling non-blocking IO on socket (fcntl)");
        return CreateResult::Failed;
    }
    if (!setIntOption(fd.get(), SOL_SOCKET, SO_REUSEADDR, 1)) {
        error = UdpError::posixError(errno, "Error enabling address reuse (setsockopt)");
        return CreateResult::Failed;
    }
    // No SIGPIPE option exists here; every send passes MSG_NOSIGNAL instead.
    if (!setIntOption(fd.get(), SOL_SOCKET, SO_SNDBUF, GCDAsyncUdpSocket::maxSendSize)) {
        error = UdpError::posixError(errno, "Error setting send buffer size (setsockopt)");
        return CreateResult::Failed;
    }
    if (!setIntOption(fd.get(), SOL_SOCKET, SO_RCVBUF, receiveSize)) {
        error = UdpError::posixError(errno, "Error setting receive buffer size (setsockopt)");
        return CreateResult::Failed;
    }
    if (domain == AF_INET6) {
        // IPv4 traffic belongs to the IPv4 socket; without this the IPv6 socket would take
        // IPv4-mapped datagrams sent to its port too.
        setIntOption(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, 1);
    }
    // `out` is written only on success, so the caller's descriptor stays untouched on Failed or
    // Unavailable.
    out = std::move(fd);
    return CreateResult::Created;
}

// Returns 0 when there is no socket, when getsockname fails or when the address cannot be parsed.
// After binding to port 0 this reads the port the kernel picked.
std::uint16_t boundPort(const UniqueFd& fd)
{
    if (!fd.valid()) return 0;
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
    auto address = SocketAddress::fromSockaddr(&storage, length);
    return address ? address->port() : 0;
}

}  // namespace

// The single receive buffer is sized to the larger of the two per-family limits so it serves both
// sockets. recvfrom cuts off any datagram longer than this buffer.
UdpSocketCore::UdpSocketCore(std::shared_ptr<DelegateChannel> channel, HostResolver& resolver)
    : channel_(std::move(channel)), resolver_(resolver),
      receiveBuffer_(std::max<std::size_t>(GCDAsyncUdpSocket::max4ReceiveSize, GCDAsyncUdpSocket::max6ReceiveSize)),
      queue_(*this)
{
    queue_.start();
}

UdpSocketCore::~UdpSocketCore()
{
    // The queue first: a lookup that finishes after this finds the queue closed to new work.
    queue_.stop();
    resolver_.stop();
}

// Public operations: any thread.

bool UdpSocketCore::bindToPort(std::uint16_t port, UdpError* error)
{
    // sync blocks until the lambda has run on the queue, so capturing `failure` and `port` by
    // reference works.
    std::optional<UdpError> failure;
    queue_.sync([&] {
        if (!channel_->hasDelegate()) {
            failure = UdpError::socketError(GCDAsyncUdpSocketError::BadConfigError, kNoDelegate);
            return;
        }
        if (didBind_) {
            failure = UdpError::socketError(GCDAsyncUdpSocketError::BadConfigError, kBoundTwice);
            return;
        }
        // When sockets already exist from earlier sends, the bind reuses them, and a failure must
        // not close them.
        const bool createdHere = !didCreateSockets_;
        if (createdHere) {
            UdpError createError;
            if (!createSockets(createError)) {
                failure = createError;
                return;
            }
        }
        // Both families bind to the wildcard address on the same port. With port 0 each socket
        // gets its own kernel-chosen port, so localPort4 and localPort6 can differ.
        if (socket4FD_.valid()) {
            sockaddr_in any4{};
            any4.sin_family = AF_INET;
            any4.sin_addr.s_addr = htonl(INADDR_ANY);
            any4.sin_port = htons(port);
            if (::bind(socket4FD_.get(), reinterpret_cast<const sockaddr*>(&any4), sizeof any4) != 0) {
                failure = UdpError::posixError(errno, "Error in bind() function");
            }
        }
        // The IPv6 bind is skipped once IPv4 has failed, so the first error is the one reported.
        if (!failure && socket6FD_.valid()) {
            sockaddr_in6 any6{};
            any6.sin6_family = AF_INET6;
            any6.sin6_addr = in6addr_any;
            any6.sin6_port = htons(port);
            if (::bind(socket6FD_.get(), reinterpret_cast<const sockaddr*>(&any6), sizeof any6) != 0) {
                failure = UdpError::posixError(errno, "Error in bind() function");
            }
        }
        if (failure) {
            // A half-bound pair is of no use; the next bind starts from fresh sockets. Sockets
            // that sends created earlier stay, as queued sends use them.
            if (!createdHere) return;
            socket4FD_.reset();
            socket6FD_.reset();
            didCreateSockets_ = false;
            return;
        }
        // Set only after every existing socket has bound, so a second bindToPort gets kBoundTwice,
        // and a failed one can be retried.
        didBind_ = true;
        updateLocalPorts();
    });
    // The error is copied out only on failure and only when the caller passed a pointer; otherwise
    // the return value is the only signal.
    if (failure && error != nullptr) *error = *failure;
    return !failure;
}

bool UdpSocketCore::beginReceiving(UdpError* error)
{
    std::optional<UdpError> failure;
    queue_.sync([&] {
        // A repeated call succeeds without changing anything.
        if (receiving_) return;
        // Sockets are enough here; an explicit bind is not needed, since a first send also creates
        // them.
        if (!didCreateSockets_) {
            failure = UdpError::socketError(GCDAsyncUdpSocketError::BadConfigError, kNotBound);
            return;
        }
        // Only the flag changes; the read watches appear the next time the queue prepares its
        // wait.
        receiving_ = true;
    });
    if (failure && error != nullptr) *error = *failure;
    return !failure;
}

void UdpSocketCore::pauseReceiving()
{
    // Posted rather than synchronous, so the pause may take effect after this call returns; a read
    // slice already running finishes first.
    queue_.async([this] { receiving_ = false; });
}

void UdpSocketCore::sendData(std::vector<std::uint8_t> data, std::string host, std::uint16_t port, double timeout,
                             std::int64_t tag)
{
    // Shared, because the lookup callback may still hold the packet after the send queue has
    // dropped it.
    auto packet = std::make_shared<SendPacket>();
    packet->buffer = std::move(data);
    packet->timeout = timeout;
    packet->tag = tag;
    queue_.async([this, packet = std::move(packet), host = std::move(host), port]() mutable {
        enqueueSend(std::move(packet), host, port);
    });
}

void UdpSocketCore::close()
{
    // Synchronous, so the sockets are closed and all state is reset by the time close() returns.
    queue_.sync([this] { closeWithError(std::nullopt); });
}

// Everything below runs on the socket queue.

bool UdpSocketCore::createSockets(UdpError& error)
{
    // Callers check didCreateSockets_ first.
    assert(!didCreateSockets_);
    UniqueFd socket4;
    UniqueFd socket6;
    // The new sockets stay in locals until both families are settled, so a failure leaves the
    // members unchanged.
    const CreateResult result4 = createSocket(AF_INET, GCDAsyncUdpSocket::max4ReceiveSize, socket4, error);
    if (result4 == CreateResult::Failed) return false;
    const CreateResult result6 = createSocket(AF_INET6, GCDAsyncUdpSocket::max6ReceiveSize, socket6, error);
    if (result6 == CreateResult::Failed) return false;
    // A kernel without one family still gives a working socket with the other.
    if (result4 == CreateResult::Unavailable && result6 == CreateResult::Unavailable) {
        error = UdpError::posixError(EAFNOSUPPORT, "Error in socket() function");
        return false;
    }
    socket4FD_ = std::move(socket4);
    socket6FD_ = std::move(socket6);
    didCreateSockets_ = true;
    return true;
}

// Called after a successful bind only; sockets created by sends report no local port.
void UdpSocketCore::updateLocalPorts()
{
    localPort4_ = boundPort(socket4FD_);
    localPort6_ = boundPort(socket6FD_);
}

void UdpSocketCore::closeWithError(std::optional<UdpError> error)
{
    // Only a socket that had descriptors reports udpSocketDidClose, so closing a socket that was
    // never used, or closing it twice, gives no second notice.
    const bool hadSockets = didCreateSockets_;
    socket4FD_.reset();
    socket6FD_.reset();
    didCreateSockets_ = false;
    didBind_ = false;
    receiving_ = false;
    localPort4_ = 0;
    localPort6_ = 0;
    // Queued and current packets are dropped without a did-not-send callback. A lookup still
    // running for one of them later finds it is no longer currentSend_.
    sendQueue_.clear();
    currentSend_.reset();
    sendDeadline_.reset();
    waitingForWritable_ = false;

    // Datagrams already read but not yet handed over are dropped with everything else.
    channel_->startNewEpoch();
    if (hadSockets) {
        channel_->enqueue([error = std::move(error)](GCDAsyncUdpSocketDelegate& delegate, GCDAsyncUdpSocket& sock) {
            delegate.udpSocketDidClose(sock, error);
        });
    }
}

void UdpSocketCore::enqueueSend(Packet packet, const std::string& host, std::uint16_t port)
{
    // Sockets are created lazily. If that fails, this packet alone is reported as not sent and is
    // never queued.
    if (!didCreateSockets_) {
        // Sending without binding first uses sockets the system binds on the first send.
        UdpError error;
        if (!createSockets(error)) {
            channel_->enqueue([tag = packet->tag, error](GCDAsyncUdpSocketDelegate& delegate, GCDAsyncUdpSocket& sock) {
                delegate.udpSocketDidNotSendDataWithTag(sock, tag, error);
            });
            return;
        }
    }

    // An empty host is not reported at once: the error rides on the packet and is reported in
    // order when the packet reaches the head.
    if (host.empty()) {
        packet->resolveError = UdpError::socketError(GCDAsyncUdpSocketError::BadParamError, kNilHost);
    } else if (auto literal = resolveLiteralHost(host, port)) {
        packet->resolvedAddresses = std::move(literal->addresses);
    } else {
        packet->resolveInProgress = true;
        // The callback only posts the result back to the queue, so the packet is touched on the
        // queue's thread.
        resolver_.resolve(host, port, [this, packet](HostResolution resolution) {
            queue_.async([this, packet, resolution = std::move(resolution)]() mutable {
                resolutionFinished(packet, std::move(resolution));
            });
        });
    }
    // Packets that are still resolving are queued too, which keeps the send order.
    sendQueue_.push_back(std::move(packet));
    maybeDequeueSend();
}

void UdpSocketCore::resolutionFinished(const Packet& packet, HostResolution resolution)
{
    packet->resolveInProgress = false;
    if (resolution.error) {
        packet->resolveError = std::move(resolution.error);
    } else {
        packet->resolvedAddresses = std::move(resolution.addresses);
    }
    // A packet still in the queue picks its result up when its turn comes; one that was dropped
    // (timed out, closed) is released here.
    if (packet == currentSend_) continueCurrentSend();
}

void UdpSocketCore::maybeDequeueSend()
{
    // A send that completes at once ends up here again; the loop below takes the next one
    // instead of recursing once per queued datagram.
    if (dequeuing_) return;
    dequeuing_ = true;
    // The loop stops when the current send has to wait (for a lookup or a writable socket) or when
    // the queue is empty.
    while (!currentSend_ && !sendQueue_.empty()) {
        currentSend_ = std::move(sendQueue_.front());
        sendQueue_.pop_front();
        // A send that finishes at once calls finishCurrentSend, whose nested maybeDequeueSend
        // returns because of dequeuing_. This loop then takes the next packet. For example, three
        // packets to literal addresses on a writable socket all go out in one pass, without
        // nesting.
        startCurrentSend();
    }
    dequeuing_ = false;
}

void UdpSocketCore::startCurrentSend()
{
    // The time-out covers the wait for name resolution and for a writable socket, from the
    // moment the packet reaches the head of the queue.
    if (currentSend_->timeout >= 0.0) {
        sendDeadline_ = SocketQueue::Clock::now() + std::chrono::duration_cast<SocketQueue::Clock::duration>(
                                                        std::chrono::duration<double>(currentSend_->timeout));
    }
    continueCurrentSend();
}

void UdpSocketCore::continueCurrentSend()
{
    SendPacket& packet = *currentSend_;
    // resolutionFinished calls this again once the lookup ends.
    if (packet.resolveInProgress) return;
    if (packet.resolveError) {
        finishCurrentSend(packet.resolveError);
        return;
    }
    // The address is chosen once; a retry after a writable wake-up reuses it.
    if (!packet.address) {
        // Only families that have an open socket are allowed.
        AddressChoice choice = chooseAddress(packet.resolvedAddresses, sendPolicy());
        if (choice.error) {
            finishCurrentSend(std::move(choice.error));
            return;
        }
        packet.address = std::move(choice.address);
    }
    doSend();
}

AddressPolicy UdpSocketCore::sendPolicy() const
{
    AddressPolicy policy;
    policy.ipv4Enabled = socket4FD_.valid();
    policy.ipv6Enabled = socket6FD_.valid();
    return policy;
}

int UdpSocketCore::sendDescriptor() const
{
    // The current packet must already have its address; the socket is picked by its family.
    assert(currentSend_ && currentSend_->address);
    return currentSend_->address->family() == AddressFamily::IPv4 ? socket4FD_.get() : socket6FD_.get();
}

void UdpSocketCore::doSend()
{
    const SendPacket& packet = *currentSend_;
    const int fd = sendDescriptor();
    assert(fd >= 0);
    // Only EINTR retries at once; other outcomes leave the loop.
    for (;;) {
        const ssize_t sent = ::sendto(fd, packet.buffer.data(), packet.buffer.size(), MSG_NOSIGNAL,
                                      static_cast<const sockaddr*>(packet.address->sockaddr()),
                                      static_cast<socklen_t>(packet.address->length()));
        // A UDP datagram is sent whole or not at all, so any non-negative result is a completed
        // send.
        if (sent >= 0) break;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // prepareWait adds a write watch for this socket, and descriptorReady calls doSend
            // again when it fires.
            waitingForWritable_ = true;
            return;
        }
        // Other errors fail only this packet; the socket stays open and the next packet starts.
        finishCurrentSend(UdpError::posixError(errno, "Error in send() function."));
        return;
    }
    finishCurrentSend(std::nullopt);
}

void UdpSocketCore::finishCurrentSend(std::optional<UdpError> error)
{
    // The tag is read before the reset, which may release the packet.
    const std::int64_t tag = currentSend_->tag;
    // Clearing currentSend_ and the deadline before maybeDequeueSend lets the next packet start
    // with its own deadline.
    currentSend_.reset();
    sendDeadline_.reset();
    waitingForWritable_ = false;
    if (error) {
        channel_->enqueue(
            [tag, error = std::move(*error)](GCDAsyncUdpSocketDelegate& delegate, GCDAsyncUdpSocket& sock) {
                delegate.udpSocketDidNotSendDataWithTag(sock, tag, error);
            });
    } else {
        channel_->enqueue([tag](GCDAsyncUdpSocketDelegate& delegate, GCDAsyncUdpSocket& sock) {
            delegate.udpSocketDidSendDataWithTag(sock, tag);
        });
    }
    maybeDequeueSend();
}

void UdpSocketCore::receiveFrom(int fd)
{
    // At most kReadsPerWakeUp datagrams per wake-up. With 100 datagrams waiting this takes four
    // wake-ups, and queued tasks run in between.
    for (int i = 0; i < kReadsPerWakeUp; ++i) {
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received = ::recvfrom(fd, receiveBuffer_.data(), receiveBuffer_.size(), 0,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0) {
            // An interrupted read still uses up one of the slice's iterations.
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // A read error other than EAGAIN closes the whole socket and reports the error in
            // udpSocketDidClose.
            closeWithError(UdpError::posixError(errno, "Error in recvfrom() function"));
            return;
        }
        auto sender = SocketAddress::fromSockaddr(&from, fromLength);
        // A datagram whose sender address cannot be parsed is dropped.
        if (!sender) continue;
        // Only the received bytes are copied; the shared buffer is reused by the next read.
        std::vector<std::uint8_t> data(receiveBuffer_.begin(), receiveBuffer_.begin() + received);
        channel_->enqueue(
            [data = std::move(data), sender = *sender](GCDAsyncUdpSocketDelegate& delegate, GCDAsyncUdpSocket& sock) {
                delegate.udpSocketDidReceiveData(sock, data, sender, nullptr);
            });
    }
}

void UdpSocketCore::prepareWait(std::vector<SocketQueue::Watch>& watches,
                                std::optional<SocketQueue::Clock::time_point>& deadline)
{
    // While paused, nothing is read, and datagrams wait in the kernel's buffer.
    if (receiving_) {
        if (socket4FD_.valid()) watches.push_back({socket4FD_.get(), true, false});
        if (socket6FD_.valid()) watches.push_back({socket6FD_.get(), true, false});
    }
    if (waitingForWritable_ && currentSend_) watches.push_back({sendDescriptor(), false, true});
    // nullopt when no send has a time-out, so the wait has no deadline.
    deadline = sendDeadline_;
}

void UdpSocketCore::descriptorReady(int fd, bool readable, bool writable)
{
    // Each call re-checks the state, because an earlier call in the same wake-up may have closed
    // the socket or finished the send.
    if (writable && waitingForWritable_ && currentSend_ && fd == sendDescriptor()) {
        waitingForWritable_ = false;
        doSend();
    }
    // Only the socket's own two descriptors are read, and only while receiving.
    if (readable && receiving_ && fd >= 0 && (fd == socket4FD_.get() || fd == socket6FD_.get())) receiveFrom(fd);
}

void UdpSocketCore::deadlineReached()
{
    // The deadline is checked again, so a wake-up that is early or left over from a finished send
    // times nothing out.
    if (!currentSend_ || !sendDeadline_ || SocketQueue::Clock::now() < *sendDeadline_) return;
    // The packet is dropped, and a lookup still running for it later finds it is no longer
    // current.
    finishCurrentSend(UdpError::socketError(GCDAsyncUdpSocketError::SendTimeoutError, kSendTimedOut));
}

}  // namespace vantorel
