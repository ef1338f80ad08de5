#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/RunLoop.h"
#include "snmp/SNMP_Interface.h"
#include "snmp/SnmpAgentChannel.h"

namespace vantorel {

class KZ_SNMP_Manager;

// Orders interface number texts by value ("2" before "10"), as the agent numbers its interfaces.
struct InterfaceNumberOrder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const
    {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
};

// One agent: learns its name and interfaces, then polls the octet counters of its rows, on a
// repeating timer, one request per tick. Main thread only.
class KZ_SNMP_Device final : public SnmpReplyHandler {
public:
    // Timer interval while discovering, and once an unpaused row resumes.
    static constexpr double kDiscoveryTickInterval = 0.5;
    static constexpr double kResumeTickInterval = 0.1;
    // A silent manual device is asked this often once kSlowDownAfter requests went unanswered.
    static constexpr double kSilentRequestInterval = 20.0;
    static constexpr std::int32_t kSlowDownAfter = 15;
    // A device that is not manual is given up once this many requests went unanswered: before
    // it ever completed discovery, and after.
    static constexpr std::int32_t kGiveUpBeforeDiscovery = 2;
    static constexpr std::int32_t kGiveUpAfterDiscovery = 11;

    KZ_SNMP_Device(KZ_SNMP_Manager& manager, std::string ipAddress, double sampleInterval,
                   std::int64_t routerTrackingScheme, std::uint16_t port, std::string community);
    ~KZ_SNMP_Device() override;
    KZ_SNMP_Device(const KZ_SNMP_Device&) = delete;
    KZ_SNMP_Device& operator=(const KZ_SNMP_Device&) = delete;

    // Starts discovery at state 0 while monitoring is on.
    void checkForDevice();
    // Stops the timer and drops the requestor.
    void cancelActivity();
    // Taken only while the device has none: a device keeps the interval it was created with.
    void setSampleInterval(double seconds);
    // Deploys the first learnt interface that is not a loopback (else the first learnt, else "1").
    void deployDefaultInterface();
    std::string defaultInterfaceNumber() const;
    // Names like "lo", "lo0", "Loopback0" or "Software Loopback Interface 1".
    static bool isLoopbackInterfaceName(std::string_view name);
    // The interface pop-up's entries: every learnt interface as (number, ifDescr), in number order.
    // Choosing an entry takes its number, not its position.
    std::vector<std::pair<std::string, std::string>> interfacePopupEntries() const;
    // Adds the row of `interfaceNumber` (text) after table position `position`.
    void deployInterface(const std::string& interfaceNumber, std::int64_t position);
    void removeInterface(SNMP_Interface& row);
    void pauseInterface(SNMP_Interface& row);
    void unPauseInterface(SNMP_Interface& row);
    // Forgets the user's name: `name` becomes the model, or the address without one.
    void revertToDefaultProfile();
    // Re-addresses the requestor with the device's address, port and community.
    void updateRequestorAddress();

    // The timer's action.
    void runSNMP_StateMachine();
    // SnmpReplyHandler
    void snmpResponseFrom(const SnmpResponse& response) override;

    const std::string& ipAddress() const { return ipAddress_; }
    const std::string& ipPort() const { return ipPort_; }
    std::uint16_t port() const { return port_; }
    void setPort(std::uint16_t port);
    const std::string& publicCommunity() const { return publicCommunity_; }
    const std::vector<std::unique_ptr<SNMP_Interface>>& snmpInterfaces() const { return snmpInterfaces_; }
    SNMP_Interface* interfaceWithNumber(const std::string& interfaceNumber) const;
    SnmpAgentChannel* snmpRequestor() const { return snmpRequestor_.get(); }
    bool hasRequestTimer() const { return requestTimer_ && requestTimer_->isValid(); }

    // The OIDs of a poll: sysUpTime, then in and out octets of every unpaused row.
    std::vector<std::string> generateOIDsForCurrentMonitoredInterfaces() const;

    std::string name;
    std::string model;
    std::string customName;
    bool userAssignedName = false;
    // Manually added: never given up for silence.
    bool deleteProof = false;
    std::int64_t interfaceBuildState = 0;
    std::int64_t numberOfInterfaces = 0;
    // Interfaces learnt by the walk of the ifDescr column so far; it stops at numberOfInterfaces.
    std::int64_t interfaceNumCounter = 0;
    // Interface number text (the agent's ifIndex) to the interface's ifDescr.
    std::map<std::string, std::string, InterfaceNumberOrder> deviceInterfaceNameDictionary;
    std::int32_t requestsSinceLastResponse = 0;
    bool anyResponseEverReceived = false;
    // Set with the first row that reports traffic and kept after that row is deleted: a router
    // that has reported traffic once has a working profile.
    bool anyNonZeroTrafficDataEverReceived = false;
    bool statsRequestsUnderway = false;
    std::int64_t routerTrackingScheme = 0;
    double sampleIntervalInSeconds = 0.0;
    double currentRequestTimerInterval = 0.0;
    double lastSampleInterval = 0.0;
    double currentSampleRouterTimeSeconds = 0.0;
    double lastSampleRouterTimeSeconds = 0.0;

private:
    void setNewRequestTimerInterval(double seconds);
    void newRequestor();
    void buildRequest(const std::vector<std::string>& oids, SnmpPduType type = SnmpPduType::GetRequest);
    // One step of the ifDescr walk: the reply to the GetNextRequest sent from walkCursor_.
    void learnNextInterface(const SnmpResponse& response);
    void rebuildPollRequestWhilePolling();
    void sendSNMPRequest();
    void handleGoodSNMPResponse(const SnmpResponse& response);
    void handleSNMPErrorResponse();
    void populateInterfacesWithOID_TrafficData(const SnmpResponse& response);
    void setEveryRowStatus(const std::string& status);
    void setRowStatus(SNMP_Interface& row, std::string status);
    // Tells the manager of each row whose status changed kind since it was last told.
    void reportStatusChanges();
    void refreshRowNames();

    KZ_SNMP_Manager& manager_;
    std::string ipAddress_;
    std::uint16_t port_;
    std::string ipPort_;
    std::string publicCommunity_;
    std::vector<std::unique_ptr<SNMP_Interface>> snmpInterfaces_;
    std::unique_ptr<SnmpAgentChannel> snmpRequestor_;
    std::unique_ptr<Timer> requestTimer_;
    // The ifDescr walk: the number of the last interface learnt (empty before the first), and
    // whether the agent said the column has no more.
    std::string walkCursor_;
    bool walkEnded_ = false;
};

}  // namespace vantorel
