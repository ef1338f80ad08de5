#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plist/Value.h"
#include "traffic/DeviceProfileSettings.h"

namespace vantorel {

class TrafficMonitor;

// What deleting a profile asks of the UPnP router sampler (implemented by it).
class UPnPDeviceProfiles {
public:
    virtual ~UPnPDeviceProfiles() = default;
    // Reverts the device to its default profile; answers the device's name, none when unknown.
    virtual std::optional<std::string> revertDeviceToDefaultProfile(const std::string& deviceKey) = 0;
    virtual void redisplayDeviceList() = 0;
};

// What deleting a profile asks of the SNMP router sampler (implemented by it).
class SNMPDeviceProfiles {
public:
    virtual ~SNMPDeviceProfiles() = default;
    // Reverts the device to its default profile and drops its user-assigned name; answers each
    // of its interfaces' keys with the display name it now has.
    virtual std::vector<std::pair<std::string, std::string>> revertDeviceToDefaultProfile(
        const std::string& deviceKey) = 0;
    // Reverts the interface to its default profile; answers its display name, none when unknown.
    virtual std::optional<std::string> revertInterfaceToDefaultProfile(const std::string& interfaceKey) = 0;
    virtual void redisplayDeviceList() = 0;
};

// The device profile list (the panel's model): the keys of userAssignedDevicePropertiesDict sorted
// by the profiles' "name", the texts of each row, and deleting profiles.
class devicePropertiesManager {
public:
    // Works on the monitor's userAssignedDevicePropertiesDict and stores it after each change.
    devicePropertiesManager(TrafficMonitor& controller, DeviceProfileSettings& settings,
                            UPnPDeviceProfiles* upnpManager, SNMPDeviceProfiles* snmpManager);

    // The panel comes forward with a fresh list.
    void showmanageDeviceProfilesPanel() { refreshDeviceProfilesList(); }
    void refreshDeviceProfilesList();

    std::size_t numberOfRows() const { return sortedKeys_.size(); }
    const std::vector<std::string>& sortedKeys() const { return sortedKeys_; }
    // Name column: "deviceCustomName", else "interfaceCustomName". Address column: the key.
    std::string nameForRow(std::size_t row) const;
    std::string addressForRow(std::size_t row) const;

    void deleteDeviceProfileButtonClick(const std::set<std::size_t>& selectedRows)
    {
        deleteDeviceProfile(selectedRows);
    }
    void deleteDeviceProfile(const std::set<std::size_t>& selectedRows);

private:
    pl::Dict& userAssignedDevicePropertiesDict_;
    DeviceProfileSettings& settings_;
    TrafficMonitor& controller_;
    UPnPDeviceProfiles* upnpManager_;
    SNMPDeviceProfiles* snmpManager_;
    std::vector<std::string> sortedKeys_;
};

}  // namespace vantorel
