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

    // Sets the status; true when it is a different kind of status than before (any two speed
    // reports are the same kind), which is what a log reports.
    bool setUserVisibleStatusString(std::string status);
    const std::string& userVisibleStatusString() const { return userVisibleStatusString_; }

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
};

}  // namespace vantorel
