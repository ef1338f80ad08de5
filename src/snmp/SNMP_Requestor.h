#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/LivenessToken.h"
#include "platform/RunLoop.h"
#include "snmp/SnmpEncoder.h"
#include "snmp/SnmpResponse.h"
#include "snmp/SnmpResult.h"
#include "udp/DispatchQueue.h"
#include "udp/HostResolver.h"

namespace vantorel {

class GCDAsyncUdpSocket;
class SNMP_Requestor;

// Told of each decoded reply, on the main thread. It reads the requestor's snmpResponseDict()
// and rawResponseLoggingDict() and must call setBusyProcessingResponse(false) when done: until
// then further datagrams are dropped. It may destroy the requestor inside the call.
class SNMP_RequestorDelegate {
public:
    virtual ~SNMP_RequestorDelegate() = default;
    virtual void snmpResponseFrom(SNMP_Requestor& requestor) = 0;
};

// What a requestor runs on. `mainLoop` receives the replies; `decodeQueue` (a concurrent pool
// standing for the high-priority queue) runs the socket's delegate calls and the decoding.
// Both, and the resolver (the system's when null), must outlive every requestor.
struct SnmpRequestorContext {
    RunLoop& mainLoop;
    DispatchQueue& decodeQueue;
    HostResolver* resolver = nullptr;
};

// One SNMPv1 request at a time to one agent, over its own UDP socket. There is no retrying and
// no matching of replies to requests: every datagram that reaches the socket is taken as the
// reply to the last request (its "PDU Msg ID" tells the caller whether it is). Pacing, retries
// and giving up belong to the caller.
//
// Everything but udpSocketDidReceiveData runs on the main thread.
class SNMP_Requestor {
public:
    // Datagrams this long or longer are dropped unread.
    static constexpr std::size_t kMaxResponseBytes = 1024;
    // Seconds a request may wait to be sent.
    static constexpr double kSendTimeout = 1.0;

    SNMP_Requestor(const SnmpRequestorContext& context, std::string ipAddress, std::uint16_t port,
                   std::string community, SNMP_RequestorDelegate* delegate);
    ~SNMP_Requestor();
    SNMP_Requestor(const SNMP_Requestor&) = delete;
    SNMP_Requestor& operator=(const SNMP_Requestor&) = delete;

    // Address, port and community for later requests.
    void updateIP(std::string ipAddress, std::uint16_t port, std::string community);

    // Advances requestID() and encodes a request for `oids` (texts without their first two arcs,
    // "6.1.2.1.1.5.0"), also rebuilding responseDictDebugKey(). On failure (an OID text that is
    // not one, a community longer than 127 bytes) the request number stays and the package is
    // emptied, so that no stale request goes out.
    SnmpResult<void> buildRequestWithOIDs(const std::vector<std::string>& oids,
                                          SnmpPduType type = SnmpPduType::GetRequest);

    // Sends the package built last, opening the socket (bound to a port the system chooses) on
    // first use and resuming reception. A send that fails later (unresolvable address, time-out)
    // produces nothing; the caller notices the missing reply. Fails at once when no package has
    // been built; a socket that cannot be bound is reported, and the send still attempted.
    SnmpResult<void> sendOID_RequestPackage();

    // Closes the socket; the next send opens a new one. Replies not yet delivered are dropped
    // and the busy flag is cleared.
    void cancelActivity();

    // The receive path, as the socket calls it on the decode queue (any thread): drops the
    // datagram while busy, when empty or kMaxResponseBytes or longer; otherwise marks the
    // requestor busy, decodes, and hands the reply to the delegate on the main thread. (From the
    // socket, reception also pauses until the next send, except after an empty or oversized
    // datagram, which leaves the requestor ready for the next one.)
    void udpSocketDidReceiveData(const std::vector<std::uint8_t>& data);

    // Upper-case hexadecimal, two digits per byte, no separators.
    static std::string hexStringFromData(std::span<const std::uint8_t> data);
    // The request number after `requestID`: 1..65534, then 1 again.
    static std::uint16_t nextRequestID(std::uint16_t requestID);

    // Accessors.
    std::uint16_t requestID() const { return requestID_; }
    const std::vector<std::uint8_t>& snmpMessageRequestPackage() const { return snmpMessageRequestPackage_; }
    // The address, then "," and each OID text of the last request.
    const std::string& responseDictDebugKey() const { return responseDictDebugKey_; }
    bool busyProcessingResponse() const;
    void setBusyProcessingResponse(bool busy);
    std::uint16_t port() const { return port_; }
    const std::string& ipAddressString() const { return ipAddressString_; }
    const std::string& publicCommunity() const { return publicCommunity_; }
    SNMP_RequestorDelegate* delegate() const { return delegate_; }
    // The last reply delivered, decoded.
    const SnmpResponse& snmpResponseDict() const { return snmpResponseDict_; }
    // One entry: the request's debug key mapped to the hexadecimal text of the last reply.
    const std::map<std::string, std::string>& rawResponseLoggingDict() const { return rawResponseLoggingDict_; }
    // The textual trace of decoding is not built.
    bool constructBuildLog() const { return false; }
    // The local IPv4 port of the socket, 0 while there is none.
    std::uint16_t localPort() const;

private:
    class Receiver;

    void requestSocket(SnmpResult<void>& outcome);
    void deliver(std::uint64_t generation, SnmpResponse response, std::map<std::string, std::string> logging);

    SnmpRequestorContext context_;
    std::string ipAddressString_;
    std::uint16_t port_;
    std::string publicCommunity_;
    SNMP_RequestorDelegate* delegate_;

    std::uint16_t requestID_ = 0;
    std::vector<std::uint8_t> snmpMessageRequestPackage_;
    std::string responseDictDebugKey_;
    SnmpResponse snmpResponseDict_;
    std::map<std::string, std::string> rawResponseLoggingDict_;

    LivenessToken life_;
    std::shared_ptr<Receiver> receiver_;
    std::unique_ptr<GCDAsyncUdpSocket> UDP_socket_;
};

}  // namespace vantorel
