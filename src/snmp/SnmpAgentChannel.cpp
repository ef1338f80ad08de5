/*
 * Adapts SNMP_Requestor to SnmpAgentChannel: each call forwards to a requestor the channel owns,
 * and the channel acts as that requestor's delegate, turning each decoded reply into a call on the
 * device's SnmpReplyHandler. The factory keeps a copy of the context and makes one channel per
 * device.
 */
#include "snmp/SnmpAgentChannel.h"

namespace vantorel {

namespace {

class RequestorChannel final : public SnmpAgentChannel, private SNMP_RequestorDelegate {
public:
    // The requestor gets this channel as its delegate during construction; it only stores the
    // pointer, and calls it when a reply is delivered.
    RequestorChannel(const SnmpRequestorContext& context, const std::string& ipAddress, std::uint16_t port,
                     const std::string& community, SnmpReplyHandler& handler)
        : handler_(handler), requestor_(context, ipAddress, port, community, this)
    {
    }

    SnmpResult<void> buildRequestWithOIDs(const std::vector<std::string>& oids, SnmpPduType type) override
    {
        return requestor_.buildRequestWithOIDs(oids, type);
    }
    SnmpResult<void> sendOID_RequestPackage() override { return requestor_.sendOID_RequestPackage(); }
    void cancelActivity() override { requestor_.cancelActivity(); }
    void updateIP(std::string ipAddress, std::uint16_t port, std::string community) override
    {
        requestor_.updateIP(std::move(ipAddress), port, std::move(community));
    }
    const std::map<std::string, std::string>& rawResponseLoggingDict() const override
    {
        return requestor_.rawResponseLoggingDict();
    }

private:
    void snmpResponseFrom(SNMP_Requestor& requestor) override
    {
        // The handler may drop this channel, so the requestor is made ready first and the reply
        // handed over as a copy.
        const SnmpResponse response = requestor.snmpResponseDict();
        requestor.setBusyProcessingResponse(false);
        handler_.snmpResponseFrom(response);
    }

    SnmpReplyHandler& handler_;
    // Declared after handler_, so the handler is bound before the requestor exists; destroying the
    // channel destroys the requestor and its socket with it.
    SNMP_Requestor requestor_;
};

}  // namespace

SnmpChannelFactory requestorChannelFactory(const SnmpRequestorContext& context)
{
    return [context](const std::string& ipAddress, std::uint16_t port, const std::string& community,
                     SnmpReplyHandler& handler) -> std::unique_ptr<SnmpAgentChannel> {
        return std::make_unique<RequestorChannel>(context, ipAddress, port, community, handler);
    };
}

}  // namespace vantorel
