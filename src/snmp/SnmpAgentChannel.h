#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "snmp/SNMP_Requestor.h"
#include "snmp/SnmpEncoder.h"
#include "snmp/SnmpResponse.h"
#include "snmp/SnmpResult.h"

namespace vantorel {

// Told of each reply on the main thread. It may destroy the channel inside the call.
class SnmpReplyHandler {
public:
    virtual ~SnmpReplyHandler() = default;
    virtual void snmpResponseFrom(const SnmpResponse& response) = 0;
};

// What a device needs of its requestor: build (a GetRequest, or a GetNextRequest to walk a
// column), send, cancel, re-address, and the last raw reply for the router profile. The
// program's channel is an SNMP_Requestor; tests script one.
class SnmpAgentChannel {
public:
    virtual ~SnmpAgentChannel() = default;
    virtual SnmpResult<void> buildRequestWithOIDs(const std::vector<std::string>& oids, SnmpPduType type) = 0;
    virtual SnmpResult<void> sendOID_RequestPackage() = 0;
    virtual void cancelActivity() = 0;
    virtual void updateIP(std::string ipAddress, std::uint16_t port, std::string community) = 0;
    virtual const std::map<std::string, std::string>& rawResponseLoggingDict() const = 0;
};

// Makes the channel of one device (address, port, community), replying to `handler`.
using SnmpChannelFactory = std::function<std::unique_ptr<SnmpAgentChannel>(
    const std::string& ipAddress, std::uint16_t port, const std::string& community, SnmpReplyHandler& handler)>;

// The factory of channels over SNMP_Requestor and its UDP socket. The context must outlive every
// channel it makes.
SnmpChannelFactory requestorChannelFactory(const SnmpRequestorContext& context);

}  // namespace vantorel
