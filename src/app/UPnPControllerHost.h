/*
 * Adapts the traffic monitor and the device-profile settings to the UPnP manager's host interface.
 * Name changes go straight into the monitor's address-to-name dictionary, and renames are passed
 * on to the monitor. The properties dictionary is handed out by reference and is stored only when
 * the manager asks. Only references are held, so both objects must outlive this host.
 */
#pragma once

#include "traffic/DeviceProfileSettings.h"
#include "traffic/TrafficMonitor.h"
#include "upnp/UPnPManagerHost.h"

namespace vantorel {

// The controller's device names and profiles as the UPnP manager uses them: the traffic
// monitor's dictionaries, stored through the settings table.
class UPnPControllerHost final : public UPnPManagerHost {
public:
    UPnPControllerHost(TrafficMonitor& traffic, DeviceProfileSettings& settings)
        : traffic_(traffic), settings_(settings)
    {
    }
    pl::Dict& userAssignedDevicePropertiesDict() override { return traffic_.userAssignedDevicePropertiesDict; }
    void storeUserAssignedDevicePropertiesDict() override
    {
        settings_.storeUserAssignedDeviceProperties(traffic_.userAssignedDevicePropertiesDict);
    }
    void setDeviceName(const std::string& deviceKey, const std::string& name) override
    {
        // Adds the key or overwrites the name it already has.
        traffic_.ipToDeviceNameDictionary[deviceKey] = name;
    }
    void removeDeviceName(const std::string& deviceKey) override { traffic_.ipToDeviceNameDictionary.erase(deviceKey); }
    void renameDeviceWithIP_Port(const std::string& deviceKey, const std::string& name) override
    {
        traffic_.renameDeviceWithIP_Port(deviceKey, name);
    }

private:
    TrafficMonitor& traffic_;
    DeviceProfileSettings& settings_;
};

}  // namespace vantorel
