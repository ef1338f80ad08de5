/*
 * Keeps the keys of the user's device profiles, held in the monitor's
 * userAssignedDevicePropertiesDict, as table rows sorted by each profile's "name" member. Row
 * lookups read sortedKeys_, so that list has to be rebuilt after the dictionary changes. Deleting
 * rows first has the UPnP or SNMP profile manager revert the device, gives the monitor's matching
 * entries their default names back, then erases and stores each profile before rebuilding the
 * list.
 */
#include "traffic/devicePropertiesManager.h"

#include <algorithm>

#include "traffic/TrafficMonitor.h"

namespace vantorel {

namespace {
// Answers an empty string when the member is missing or is not a string, so such profiles sort
// before named ones.
std::string stringMember(const pl::Value& profile, std::string_view key)
{
    const pl::Value* value = profile.find(key);
    const std::string* text = value ? value->asString() : nullptr;
    return text ? *text : std::string();
}
}  // namespace

devicePropertiesManager::devicePropertiesManager(TrafficMonitor& controller, DeviceProfileSettings& settings,
                                                 UPnPDeviceProfiles* upnpManager, SNMPDeviceProfiles* snmpManager)
    : userAssignedDevicePropertiesDict_(controller.userAssignedDevicePropertiesDict), settings_(settings),
      controller_(controller), upnpManager_(upnpManager), snmpManager_(snmpManager)
{
    // Rows index sortedKeys_, so the list is built before any row can be read.
    refreshDeviceProfilesList();
}

void devicePropertiesManager::refreshDeviceProfilesList()
{
    sortedKeys_.clear();
    for (const auto& [key, profile] : userAssignedDevicePropertiesDict_) sortedKeys_.push_back(key);
    // Profiles with equal names keep the dictionary's key order.
    std::stable_sort(sortedKeys_.begin(), sortedKeys_.end(), [this](const std::string& a, const std::string& b) {
        return stringMember(userAssignedDevicePropertiesDict_.at(a), "name") <
               stringMember(userAssignedDevicePropertiesDict_.at(b), "name");
    });
}

std::string devicePropertiesManager::nameForRow(std::size_t row) const
{
    // A row past the end answers an empty name.
    if (row >= sortedKeys_.size()) return {};
    auto found = userAssignedDevicePropertiesDict_.find(sortedKeys_[row]);
    if (found == userAssignedDevicePropertiesDict_.end()) return {};
    // A string deviceCustomName wins; otherwise interfaceCustomName, or empty when that is absent
    // too.
    if (const pl::Value* device = found->second.find("deviceCustomName"); device && device->asString())
        return *device->asString();
    return stringMember(found->second, "interfaceCustomName");
}

std::string devicePropertiesManager::addressForRow(std::size_t row) const
{
    return row < sortedKeys_.size() ? sortedKeys_[row] : std::string();
}

void devicePropertiesManager::deleteDeviceProfile(const std::set<std::size_t>& selectedRows)
{
    // sortedKeys_ stays unchanged until the loop ends, so each selected row still names its own
    // key.
    for (auto row = selectedRows.rbegin(); row != selectedRows.rend(); ++row) {
        if (*row >= sortedKeys_.size()) continue;
        const std::string key = sortedKeys_[*row];
        auto found = userAssignedDevicePropertiesDict_.find(key);
        if (found == userAssignedDevicePropertiesDict_.end()) continue;
        const std::string deviceType = stringMember(found->second, "deviceType");
        if (deviceType == "UPnP_Device") {
            if (upnpManager_) {
                const std::optional<std::string> name = upnpManager_->revertDeviceToDefaultProfile(key);
                upnpManager_->redisplayDeviceList();
                if (name) controller_.renameDeviceWithIP_Port(key, *name);
            }
        } else if (deviceType == "SNMP_Device") {
            if (snmpManager_) {
                // Reverting an SNMP device answers each of its interfaces with a default name, and
                // each one is renamed in the monitor.
                for (const auto& [interfaceKey, name] : snmpManager_->revertDeviceToDefaultProfile(key))
                    controller_.renameDeviceWithIP_Port(interfaceKey, name);
                snmpManager_->redisplayDeviceList();
            }
        } else if (deviceType == "SNMP_Interface") {
            if (snmpManager_) {
                const std::optional<std::string> name = snmpManager_->revertInterfaceToDefaultProfile(key);
                snmpManager_->redisplayDeviceList();
                if (name) controller_.renameDeviceWithIP_Port(key, *name);
            }
        }
        // The profile is erased whatever its type, even when the matching manager is absent, and
        // the settings are stored after each row.
        userAssignedDevicePropertiesDict_.erase(found);
        settings_.storeUserAssignedDeviceProperties(userAssignedDevicePropertiesDict_);
    }
    // Rebuilt once, so the rows shift only after every deletion.
    refreshDeviceProfilesList();
}

}  // namespace vantorel
