#include "snmp/SNMP_Requestor.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "base/MainThreadCheck.h"
#include "snmp/BufferIndex.h"
#include "snmp/SnmpDecoder.h"
#include "udp/GCDAsyncUdpSocket.h"

namespace vantorel {

// The socket's delegate. It lives apart from the requestor because the socket calls it on the
// decode queue and holds it weakly; the requestor itself is touched only on the main thread.
class SNMP_Requestor::Receiver final : public GCDAsyncUdpSocketDelegate {
public:
    Receiver(RunLoop& mainLoop, LivenessToken::Observer life, SNMP_Requestor* owner)
        : mainLoop_(mainLoop), life_(std::move(life)), owner_(owner)
    {
    }

    // Everything below runs on the decode queue, except where it says otherwise.
    void udpSocketDidReceiveData(GCDAsyncUdpSocket& sock, const std::vector<std::uint8_t>& data,
                                 const SocketAddress&, const void*) override
    {
        // The next send resumes reception: one reply per request.
        sock.pauseReceiving();
        // A datagram that cannot be a reply leaves the requestor ready for the one that is.
        if (accept(data) == Outcome::droppedUnfit) sock.beginReceiving();
    }

    enum class Outcome { decoded, droppedBusy, droppedUnfit };

    Outcome accept(const std::vector<std::uint8_t>& data)
    {
        if (data.empty() || data.size() >= kMaxResponseBytes) return Outcome::droppedUnfit;
        bool idle = false;
        if (!busy_.compare_exchange_strong(idle, true)) return Outcome::droppedBusy;

        std::string hex = hexStringFromData(data);
        BufferIndex cursor(data, hex);
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(mutex_);
            cursor.rawResponseLoggingDict.emplace(debugKey_, std::move(hex));
            generation = generation_;
        }
        SnmpResponse response = parseSimpleSNMPGetResponse(cursor);
        mainLoop_.post([life = life_, owner = owner_, generation, response = std::move(response),
                        logging = std::move(cursor.rawResponseLoggingDict)]() mutable {
            // On the main thread, where the requestor lives and dies.
            if (life.ownerIsAlive()) owner->deliver(generation, std::move(response), std::move(logging));
        });
        return Outcome::decoded;
    }

    // Any thread.
    bool busy() const { return busy_.load(); }
    void setBusy(bool busy) { busy_.store(busy); }
    void setDebugKey(const std::string& key)
    {
        std::lock_guard lock(mutex_);
        debugKey_ = key;
    }
    std::uint64_t generation() const
    {
        std::lock_guard lock(mutex_);
        return generation_;
    }
    void startNewGeneration()
    {
        std::lock_guard lock(mutex_);
        ++generation_;
    }

private:
    RunLoop& mainLoop_;
    const LivenessToken::Observer life_;
    SNMP_Requestor* const owner_;  // used only on the main thread, after the liveness check
    std::atomic<bool> busy_{false};
    mutable std::mutex mutex_;
    std::string debugKey_;  // guarded by mutex_
    std::uint64_t generation_ = 0;  // guarded by mutex_; replies of an older one are dropped
};

SNMP_Requestor::SNMP_Requestor(const SnmpRequestorContext& context, std::string ipAddress, std::uint16_t port,
                               std::string community, SNMP_RequestorDelegate* delegate)
    : context_(context),
      ipAddressString_(std::move(ipAddress)),
      port_(port),
      publicCommunity_(std::move(community)),
      delegate_(delegate),
      receiver_(std::make_shared<Receiver>(context.mainLoop, life_.observer(), this))
{
}

SNMP_Requestor::~SNMP_Requestor()
{
    VANTOREL_ASSERT_MAIN_THREAD(context_.mainLoop);
    life_.invalidate();
    // Waits for a delegate call that is running on the decode queue.
    UDP_socket_.reset();
}

void SNMP_Requestor::updateIP(std::string ipAddress, std::uint16_t port, std::string community)
{
    VANTOREL_ASSERT_MAIN_THREAD(context_.mainLoop);
    ipAddressString_ = std::move(ipAddress);
    port_ = port;
    publicCommunity_ = std::move(community);
}

std::uint16_t SNMP_Requestor::nextRequestID(std::uint16_t requestID)
{
    const unsigned next = requestID + 1u;
    return next >= 65535u ? 1 : static_cast<std::uint16_t>(next);
}

SnmpResult<void> SNMP_Requestor::buildRequestWithOIDs(const std::vector<std::string>& oids, SnmpPduType type)
{
    VANTOREL_ASSERT_MAIN_THREAD(context_.mainLoop);
    const std::uint16_t nextID = nextRequestID(requestID_);
    auto package = encodeSnmpRequest(type, publicCommunity_, nextID, oids);
    if (!package) {
        snmpMessageRequestPackage_.clear();
        return SnmpResult<void>::failure(package.error());
    }
    requestID_ = nextID;
    snmpMessageRequestPackage_ = std::move(package).value();
    responseDictDebugKey_ = ipAddressString_;
    for (const std::string& oid : oids) {
        responseDictDebugKey_ += ',';
        responseDictDebugKey_ += oid;
    }
    receiver_->setDebugKey(responseDictDebugKey_);
    return {};
}

void SNMP_Requestor::requestSocket(SnmpResult<void>& outcome)
{
    UDP_socket_ = std::make_unique<GCDAsyncUdpSocket>(receiver_, context_.decodeQueue, context_.resolver);
    UdpError error;
    if (!UDP_socket_->bindToPort(0, &error)) {
        outcome = SnmpResult<void>::failure("The SNMP socket could not be bound: " + error.description());
    }
}

SnmpResult<void> SNMP_Requestor::sendOID_RequestPackage()
{
    VANTOREL_ASSERT_MAIN_THREAD(context_.mainLoop);
    if (snmpMessageRequestPackage_.empty()) return SnmpResult<void>::failure("No SNMP request has been built.");
    SnmpResult<void> outcome;
    if (!UDP_socket_) requestSocket(outcome);
    UdpError error;
    if (!UDP_socket_->beginReceiving(&error) && outcome) {
        outcome = SnmpResult<void>::failure("The SNMP socket cannot receive: " + error.description());
    }
    UDP_socket_->sendData(snmpMessageRequestPackage_, ipAddressString_, port_, kSendTimeout, 0);
    return outcome;
}

void SNMP_Requestor::cancelActivity()
{
    VANTOREL_ASSERT_MAIN_THREAD(context_.mainLoop);
    // Closing waits for a decode in progress; what it hands over belongs to the old generation.
    UDP_socket_.reset();
    receiver_->startNewGeneration();
    receiver_->setBusy(false);
}

void SNMP_Requestor::udpSocketDidReceiveData(const std::vector<std::uint8_t>& data) { static_cast<void>(receiver_->accept(data)); }

bool SNMP_Requestor::busyProcessingResponse() const { return receiver_->busy(); }

void SNMP_Requestor::setBusyProcessingResponse(bool busy) { receiver_->setBusy(busy); }

std::uint16_t SNMP_Requestor::localPort() const { return UDP_socket_ ? UDP_socket_->localPort4() : 0; }

void SNMP_Requestor::deliver(std::uint64_t generation, SnmpResponse response,
                             std::map<std::string, std::string> logging)
{
    VANTOREL_ASSERT_MAIN_THREAD(context_.mainLoop);
    if (generation != receiver_->generation()) return;
    snmpResponseDict_ = std::move(response);
    rawResponseLoggingDict_ = std::move(logging);
    if (delegate_ != nullptr) delegate_->snmpResponseFrom(*this);
}

std::string SNMP_Requestor::hexStringFromData(std::span<const std::uint8_t> data)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.resize(data.size() * 2);
    for (std::size_t i = 0; i < data.size(); ++i) {
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 0x0F];
    }
    return text;
}

}  // namespace vantorel
