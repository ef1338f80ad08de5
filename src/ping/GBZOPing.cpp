#include "ping/GBZOPing.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

#include "platform/HostLookup.h"

namespace vantorel {

namespace {
constexpr std::size_t kReceiveBufferSize = 65535;
// A bound identifier already taken by another ping socket: try a few others.
constexpr int kBindAttempts = 16;

// Waits for a readable descriptor, restarting after signals with the time left.
int pollWithin(pollfd* fds, nfds_t count, int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const int result = ::poll(fds, count, milliseconds);
        if (result >= 0 || errno != EINTR) return result;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        milliseconds = left > 0 ? static_cast<int>(left) : 0;
    }
}
}  // namespace

struct GBZOPing::Completion {
    enum class Kind { Reply, UnexpectedReply, Timeout, FailToSend, Fail };
    Kind kind = Kind::UnexpectedReply;
    GBPingSummary summary;
    PingError error;
};

// One ping from start to completion. The setup worker fills it in before it starts the
// listening thread and before it marks the send attempt over; the listening thread reads it
// after those points, and the main thread after it received the completion.
struct GBZOPing::PingRun {
    std::uint64_t generation = 0;
    // The engine's life, for work posted from the worker and the listening thread.
    LivenessToken::Observer engineAlive;
    GBPingSummary summary;
    std::uint16_t identifier = 0;
    // The time-out runs from the start of the ping and covers the lookup and the wait for the reply.
    std::chrono::steady_clock::time_point deadline;

    int family = 0;
    std::vector<std::uint8_t> hostAddress;
    std::string hostAddressString;
    UniqueFd socket;
    icmp::SocketKind kind = icmp::SocketKind::Datagram;

    // Signalled when the ping is abandoned, to end the listening thread's wait at once.
    UniqueFd wake;
    std::atomic<bool> finished{false};
    std::thread listenThread;

    std::mutex gateMutex;
    std::condition_variable gate;
    bool sendAttempted = false;
    std::optional<HostLookupResult> lookedUp;

    void markSendAttempted()
    {
        {
            std::lock_guard lock(gateMutex);
            sendAttempted = true;
        }
        gate.notify_all();
    }
    void waitForSendAttempt()
    {
        std::unique_lock lock(gateMutex);
        gate.wait(lock, [this] { return sendAttempted; });
    }

    // Waits for the host lookup's answer until the deadline; none when it did not come or the
    // ping was abandoned meanwhile.
    std::optional<HostLookupResult> waitForLookup()
    {
        std::unique_lock lock(gateMutex);
        gate.wait_until(lock, deadline, [this] { return lookedUp.has_value() || finished; });
        if (finished) return std::nullopt;
        return std::move(lookedUp);
    }

    // Ends the waits of the set-up step and the listening thread at once.
    void abandon()
    {
        {
            std::lock_guard lock(gateMutex);
        }
        gate.notify_all();
        if (!wake) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake.get(), &one, sizeof one);
    }
};

GBZOPing::GBZOPing(RunLoop& runLoop, Logger& logger, icmp::SocketOpener socketOpener)
    : runLoop_(runLoop), logger_(logger), socketOpener_(std::move(socketOpener)), identifier_(randomIdentifier())
{
    if (!socketOpener_) socketOpener_ = icmp::systemSocketOpener();
}

GBZOPing::~GBZOPing()
{
    alive_.invalidate();
    pingQueueSendTimer_.reset();
    pendingPings_.clear();
    delegate_ = nullptr;
    if (current_) {
        current_->finished = true;
        current_->abandon();  // a set-up step waiting for the lookup gives up at once
    }
    // Waits for the set-up step under way, which may still start the listening thread.
    setupQueue_.shutdown();
    if (current_) {
        current_->abandon();
        if (current_->listenThread.joinable()) current_->listenThread.join();
        current_.reset();
    }
}

std::uint16_t GBZOPing::randomIdentifier()
{
    std::uint16_t value = 0;
    // 0 would let the kernel pick a datagram socket's identifier for us.
    while (value == 0) {
        if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
            value = static_cast<std::uint16_t>(std::chrono::steady_clock::now().time_since_epoch().count() & 0xffff);
        }
    }
    return value;
}

int GBZOPing::waitMilliseconds(double timeout)
{
    const double milliseconds = std::trunc(timeout * 1000.0);
    if (!(milliseconds > 0.0)) return kDefaultWaitMilliseconds;
    if (milliseconds >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(milliseconds);
}

std::vector<std::uint8_t> GBZOPing::hostAddress() const
{
    std::lock_guard lock(addressMutex_);
    return hostAddress_;
}

std::string GBZOPing::hostAddressString() const
{
    std::lock_guard lock(addressMutex_);
    return hostAddressString_;
}

int GBZOPing::hostAddressFamily() const
{
    std::lock_guard lock(addressMutex_);
    if (hostAddress_.size() < 16) return 0;
    sa_family_t family = 0;
    std::memcpy(&family, hostAddress_.data() + offsetof(sockaddr, sa_family), sizeof family);
    return family == AF_INET || family == AF_INET6 ? family : 0;
}

void GBZOPing::debugLog(std::string_view message) const
{
    if (debug_) logger_.debug(message);
}

// ---- Main thread -------------------------------------------------------------------------

void GBZOPing::addPingToQueue(std::optional<std::string> host, GBZOPingDelegate* delegate)
{
    if (!host || !delegate) return;
    pendingPings_.push_back(PendingPing{std::move(*host), delegate});
    // While the gap after a completion runs, its timer starts the next ping.
    if (!isPinging_ && !pingQueueSendTimer_) startNextPingFromQueue();
}

void GBZOPing::startNextPingFromQueue()
{
    pingQueueSendTimer_.reset();
    if (isPinging_ || pendingPings_.empty()) return;
    isPinging_ = true;
    PendingPing next = std::move(pendingPings_.front());
    pendingPings_.pop_front();
    delegate_ = next.delegatePtr;

    auto run = std::make_shared<PingRun>();
    run->generation = ++generation_;
    run->engineAlive = alive_.observer();
    run->summary.host = std::move(next.host);
    run->summary.payloadSize = kPayloadSize;
    run->summary.ttl = kTimeToLive;
    run->identifier = randomIdentifier();
    run->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds(timeout_));
    identifier_ = run->identifier;
    current_ = run;
    setupQueue_.post([this, run] { setUpPing(run); });
}

void GBZOPing::sendDidSend(std::uint64_t generation, const GBPingSummary& summary)
{
    if (!current_ || current_->generation != generation || !delegate_) return;
    delegate_->pingDidSendPingWithSummary(*this, summary);
}

void GBZOPing::pingCompleteTasks()
{
    debugLog("pingCompleteTasks");
    // The outcome was posted as the last step of the worker or the listening thread; a
    // listening thread still waiting (after a failed send) is told to stop.
    current_->abandon();
    if (current_->listenThread.joinable()) current_->listenThread.join();
    current_->socket.reset();
    socket_ = 0;
    current_.reset();
    isPinging_ = false;
    delegate_ = nullptr;
    // Armed before the delegate hears of the outcome, so that a ping it queues in its callback
    // also waits for the gap.
    pingQueueSendTimer_ = runLoop_.scheduleTimer(kQueueGap, false, [this] { startNextPingFromQueue(); });
}

void GBZOPing::completePing(std::uint64_t generation, Completion completion)
{
    if (!current_ || current_->generation != generation) return;
    GBZOPingDelegate* delegate = delegate_;
    pingCompleteTasks();
    debugLog("-----");
    if (!delegate) return;
    // The delegate may destroy the engine in its callback: nothing follows the call.
    switch (completion.kind) {
    case Completion::Kind::Reply:
        debugLog("didReceiveReply");
        delegate->pingDidReceiveReplyWithSummary(*this, completion.summary);
        break;
    case Completion::Kind::UnexpectedReply:
        debugLog("didReceiveUnexpectedReply");
        delegate->pingDidReceiveUnexpectedReplyWithSummary(*this, completion.summary);
        break;
    case Completion::Kind::Timeout:
        debugLog("didTimeout");
        delegate->pingDidTimeoutWithSummary(*this, completion.summary);
        break;
    case Completion::Kind::FailToSend:
        delegate->pingDidFailToSendPingWithSummary(*this, completion.summary, completion.error);
        break;
    case Completion::Kind::Fail: delegate->pingDidFailWithError(*this, completion.error); break;
    }
}

// ---- Any thread ----------------------------------------------------------------------------

void GBZOPing::finishFromBackground(const std::shared_ptr<PingRun>& run, Completion completion)
{
    if (run->finished.exchange(true)) return;
    const std::uint64_t generation = run->generation;
    runLoop_.post([this, alive = run->engineAlive, generation, completion = std::move(completion)]() mutable {
        if (!alive.ownerIsAlive()) return;
        completePing(generation, std::move(completion));
    });
}

// ---- Setup worker --------------------------------------------------------------------------

void GBZOPing::failSetUp(const std::shared_ptr<PingRun>& run, const std::string& message)
{
    debugLog(message);
    Completion completion;
    completion.kind = Completion::Kind::FailToSend;
    completion.summary = run->summary;
    completion.summary.status = GBPingStatus::Fail;
    completion.error = PingError{PingError::kPOSIXDomain, 0, message};
    finishFromBackground(run, std::move(completion));
}

void GBZOPing::setUpPing(const std::shared_ptr<PingRun>& run)
{
    // Whatever happens, the listening thread learns that the send attempt is over.
    struct MarkSendAttempted {
        PingRun& run;
        ~MarkSendAttempted() { run.markSendAttempted(); }
    } markOnExit{*run};
    if (run->finished) return;

    // 1. Resolution, within the ping's time-out: a lookup the resolver holds longer is left to
    // run out on its own thread.
    const std::string& host = run->summary.host;
    if (host.find('\0') != std::string::npos) {
        failSetUp(run, "Host name resolution could not start: the host text contains a NUL character");
        return;
    }
    HostLookupResult found;
    if (auto numeric = numericHostAddress(host)) {
        found.addresses.push_back(std::move(*numeric));
    } else {
        auto lookup = HostLookup::start(host, [weak = std::weak_ptr<PingRun>(run)](HostLookupResult result) {
            auto locked = weak.lock();
            if (!locked) return;
            {
                std::lock_guard lock(locked->gateMutex);
                locked->lookedUp = std::move(result);
            }
            locked->gate.notify_all();
        });
        std::optional<HostLookupResult> answer = run->waitForLookup();
        lookup.reset();
        if (run->finished) return;
        if (!answer) {
            failSetUp(run, "Host name lookup timed out (no answer within the ping's time-out)");
            return;
        }
        found = std::move(*answer);
    }
    if (found.addresses.empty()) {
        failSetUp(run, "Host name resolution failed: " + found.error);
        return;
    }

    // 2. The first IPv4 or IPv6 address.
    const HostAddress& chosen = found.addresses.front();
    run->family = chosen.family;
    run->hostAddress = chosen.socketAddress;
    run->hostAddressString = icmp::numericAddress(reinterpret_cast<const sockaddr*>(run->hostAddress.data()),
                                                  static_cast<socklen_t>(run->hostAddress.size()));
    {
        std::lock_guard lock(addressMutex_);
        hostAddress_ = run->hostAddress;
        hostAddressString_ = run->hostAddressString;
    }

    // 3. The socket: datagram where allowed, else raw.
    icmp::OpenedSocket opened = icmp::openIcmpSocket(run->family, socketOpener_);
    if (!opened.fd) {
        if (opened.permissionDenied && !permissionWarningLogged_.exchange(true)) logger_.warning(opened.failure);
        failSetUp(run, opened.failure);
        return;
    }
    run->socket = std::move(opened.fd);
    run->kind = opened.kind;
    socket_ = run->socket.get();
    const int fd = run->socket.get();
    if (run->kind == icmp::SocketKind::Datagram) {
        int bindError = EADDRINUSE;
        for (int attempt = 0; attempt < kBindAttempts && (bindError == EADDRINUSE || bindError == EACCES); ++attempt) {
            if (attempt > 0) run->identifier = randomIdentifier();
            bindError = icmp::bindIdentifier(fd, run->family, run->identifier);
        }
        if (bindError != 0) {
            failSetUp(run, std::string("Socket bind failed: ") + std::strerror(bindError));
            return;
        }
        identifier_ = run->identifier;
    } else if (!icmp::attachReplyFilter(fd, run->family, run->identifier)) {
        debugLog(std::string("Reply filter not attached: ") + std::strerror(errno));
    }
    if (!(run->kind == icmp::SocketKind::Raw && run->family == AF_INET) && !icmp::requestReceivedTtl(fd, run->family))
        debugLog("Received TTL not requested");

    // 4. Time-to-live.
    if (run->summary.ttl == 0) {
        debugLog("TTL not set");
    } else if (!icmp::setTimeToLive(fd, run->family, static_cast<int>(run->summary.ttl))) {
        failSetUp(run, "TTL not set");
        return;
    }

    // 5. Non-blocking.
    if (!icmp::setNonBlocking(fd)) {
        failSetUp(run, "ioctl() failed");
        return;
    }
    if (run->kind == icmp::SocketKind::Raw) {
        // What a raw socket queued before its filter was attached is not ours.
        std::uint8_t scratch[1];
        while (::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT | MSG_TRUNC) >= 0) {}
    }

    // 6. The listening thread, then the request.
    run->wake.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!run->wake) {
        failSetUp(run, std::string("listenThread could not be started: ") + std::strerror(errno));
        return;
    }
    if (run->finished) return;
    try {
        run->listenThread = std::thread([this, run] { pollSocket(run); });
    } catch (const std::system_error& error) {
        failSetUp(run, std::string("listenThread could not be started: ") + error.what());
        return;
    }
    sendPing(run);
}

void GBZOPing::sendPing(const std::shared_ptr<PingRun>& run)
{
    debugLog("sendPing");
    auto failSend = [&](int code, const std::string& message) {
        Completion completion;
        completion.kind = Completion::Kind::FailToSend;
        completion.summary = run->summary;
        completion.summary.status = GBPingStatus::Fail;
        completion.error = PingError{PingError::kPOSIXDomain, code, message};
        finishFromBackground(run, std::move(completion));
        run->abandon();
    };

    const auto payload = icmp::generateDataWithLength(icmp::kPayloadSize);
    const std::uint64_t sequenceNumber = nextSequenceNumber_ % kSequenceNumberLimit;
    const auto request =
        icmp::echoRequest(run->family, run->identifier, static_cast<std::uint16_t>(sequenceNumber), payload);
    if (request.empty()) {
        debugLog("Bad hostAddressFamily switch case.");
        failSend(0, "Bad hostAddressFamily switch case.");
        return;
    }
    if (!run->socket) {
        debugLog("No socket set up.");
        failSend(EBADF, "No socket set up.");
        return;
    }

    run->summary.sequenceNumber = sequenceNumber;
    run->summary.status = GBPingStatus::Pending;
    nextSequenceNumber_ = (sequenceNumber + 1) % kSequenceNumberLimit;
    debugLog("sending ping");
    run->summary.sendDate = Date::systemNow();
    errno = 0;
    const ssize_t sent = ::sendto(run->socket.get(), request.data(), request.size(), 0,
                                  reinterpret_cast<const sockaddr*>(run->hostAddress.data()),
                                  static_cast<socklen_t>(run->hostAddress.size()));
    const int sendError = errno;
    debugLog("sent " + std::to_string(sent) + " bytes");

    if (sent == static_cast<ssize_t>(request.size())) {
        runLoop_.post([this, alive = run->engineAlive, generation = run->generation, summary = run->summary] {
            if (!alive.ownerIsAlive()) return;
            sendDidSend(generation, summary);
        });
        return;
    }
    if (sent < 0) {
        const std::string message = "Negative bytes sent return value from sendto().";
        debugLog(message);
        failSend(sendError, message + " " + std::strerror(sendError));
        return;
    }
    std::string message = "Did not send expected number of bytes return value from sendto().";
    debugLog(message);
    int code = sendError;
    if (code == 0) {
        // This system's number for "no buffer space".
        code = ENOBUFS;
        message = "ENOBUFS - did not send expected number of bytes";
        debugLog(message);
    }
    failSend(code, message);
}

// ---- Listening thread ------------------------------------------------------------------------

void GBZOPing::pollSocket(const std::shared_ptr<PingRun>& run)
{
    pthread_setname_np(pthread_self(), "listenThread");
    debugLog("Entered pollSocket");
    pollfd fds[2] = {{run->socket.get(), POLLIN, 0}, {run->wake.get(), POLLIN, 0}};
    // What the lookup left of the time-out.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(run->deadline - std::chrono::steady_clock::now());
    const int result = pollWithin(fds, 2, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX)));
    const int pollError = errno;
    if (result > 0 && fds[1].revents != 0) return;  // abandoned
    if (result > 0 && fds[0].revents == POLLIN) {
        listenOnce(run);
        return;
    }

    // The outcome must reach the main thread after the send notice.
    run->waitForSendAttempt();
    if (run->finished) return;

    auto fail = [&](Completion::Kind kind, const std::string& message) {
        debugLog(message);
        Completion completion;
        completion.kind = kind;
        completion.summary = run->summary;
        completion.summary.status = GBPingStatus::Fail;
        finishFromBackground(run, std::move(completion));
    };
    if (result < 0) {
        fail(Completion::Kind::UnexpectedReply, std::string("  poll() failed: ") + std::strerror(pollError));
    } else if (result == 0) {
        fail(Completion::Kind::Timeout, "  poll() timed out.  End program.\n");
    } else {
        fail(Completion::Kind::UnexpectedReply, "  Error! revents = " + std::to_string(fds[0].revents) + "\n");
    }
}

void GBZOPing::listenOnce(const std::shared_ptr<PingRun>& run)
{
    debugLog("Entered listenOnce");
    std::vector<std::uint8_t> buffer;
    bool allocated = true;
    try {
        buffer.resize(kReceiveBufferSize);
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    icmp::ReceiveResult received;
    Date receiveDate;
    if (allocated) {
        received = icmp::receiveDatagram(run->socket.get(), buffer);
        receiveDate = Date::systemNow();
    }
    // The reply can be read before the worker has finished its send step: the checks below
    // need the sequence number it set, and the outcome must follow the send notice.
    run->waitForSendAttempt();
    if (run->finished) return;

    Completion completion;
    completion.summary = run->summary;
    completion.summary.status = GBPingStatus::Fail;
    completion.kind = Completion::Kind::UnexpectedReply;
    if (!allocated) {
        debugLog("Listen once buffer alloc failed");
        completion.kind = Completion::Kind::Fail;
        completion.error = PingError{PingError::kPOSIXDomain, 0, "Listen once buffer alloc failed"};
        finishFromBackground(run, std::move(completion));
        return;
    }
    debugLog("listenOnce malloc good");
    debugLog("listenOnce recvfrom executed");
    debugLog("bytesRead = " + std::to_string(received.count));

    icmp::ReceivedDatagram datagram;
    datagram.packet = icmp::Bytes(buffer.data(), received.count > 0 ? static_cast<std::size_t>(received.count) : 0);
    datagram.sourceAddress = received.sourceAddress;
    datagram.receivedTtl = received.receivedTtl;
    icmp::ReplyExpectation expectation;
    expectation.family = run->family;
    expectation.ipHeaderIncluded = run->family == AF_INET && run->kind == icmp::SocketKind::Raw;
    expectation.identifier = run->identifier;
    expectation.sequenceNumber = static_cast<std::uint16_t>(run->summary.sequenceNumber);
    const icmp::ReplyEvaluation evaluation = icmp::evaluateReply(datagram, run->hostAddressString, expectation);

    switch (evaluation.verdict) {
    case icmp::ReplyVerdict::Empty: debugLog("Negative or zero byte count received by recvfrom code errno"); break;
    case icmp::ReplyVerdict::WrongHost: debugLog("Host in header did not match"); break;
    case icmp::ReplyVerdict::Invalid: debugLog("Matching host in header"); break;
    case icmp::ReplyVerdict::Valid:
        debugLog("Matching host in header");
        debugLog("Valid Response packet");
        completion.kind = Completion::Kind::Reply;
        completion.summary.receiveDate = receiveDate;
        completion.summary.status = GBPingStatus::Success;
        if (evaluation.host) completion.summary.host = *evaluation.host;
        if (evaluation.ttl) completion.summary.ttl = *evaluation.ttl;
        break;
    }
    finishFromBackground(run, std::move(completion));
}

}  // namespace vantorel
