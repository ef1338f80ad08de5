#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

class KZ_SNMP_Device;

// One row of the device table: one interface of one agent, and one traffic source.
class SNMP_Interface {
public:
    SNMP_Interface(KZ_SNMP_Device& device, std::string interfaceNumber, std::string name);

    KZ_SNMP_Device& snmpDeviceParent() const { return *snmpDeviceParent_; }
    const std::string& interfaceNumber() const { return interfaceNumber_; }
    // "<address>#<interface number>": names the traffic source everywhere.
    const std::string& ip_InterfaceNumber() const { return ip_InterfaceNumber_; }
    const std::string& displayName() const { return displayName_; }
    // "<device's custom name, else name> : <custom name, else interface name>".
    void buildDisplayName();

    void setUserVisibleStatusString(std::string status) { userVisibleStatusString_ = std::move(status); }
    const std::string& userVisibleStatusString() const { return userVisibleStatusString_; }
    // Whether the status is of another kind than when this was last asked (any two speed reports
    // are one kind), which is what a log reports.
    bool takeStatusChange();

    // Clears the custom name and rebuilds the display name.
    void revertToDefaultProfile();

    std::string interfaceName;
    std::string customName;
    bool invertInOut = false;
    bool anyNonZeroTrafficDataEverReceived = false;
    // A sample waits for collection.
    bool freshDataLoaded = false;
    bool monitoringUserPaused = false;

    std::int64_t bytesSent = 0;
    std::int64_t bytesReceived = 0;
    std::int64_t lastBytesSent = 0;
    std::int64_t lastBytesReceived = 0;
    std::int64_t bytesOutLastSample = 0;
    std::int64_t bytesInLastSample = 0;
    std::int64_t bytesOutLastSampleNormalizedToTestInterval = 0;
    std::int64_t bytesInLastSampleNormalizedToTestInterval = 0;

private:
    KZ_SNMP_Device* snmpDeviceParent_;
    std::string interfaceNumber_;
    std::string ip_InterfaceNumber_;
    std::string displayName_;
    std::string userVisibleStatusString_;
    std::string reportedStatus_;
};

}  // namespace vantorel
