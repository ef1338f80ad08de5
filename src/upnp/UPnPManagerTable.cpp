/*
 * Table callbacks of the UPnP manager: each row number is turned into a device through
 * deviceForRow, and UPnP_DevicesToDisplayIP_Array gives the device key of a row. Editing is two
 * calls: editUPnPDeviceProperties remembers the device's key in deviceBeingEdited_ and opens the
 * panel, and saveEditedUPnPDeviceProperties looks the device up again by that key, since it may be
 * gone by then. The edited fields are written both to the device and to the host's stored profile
 * dictionary. Each call that changes something ends by reloading the device list.
 */
#include "upnp/KZ_UPnP_Manager.h"

namespace vantorel {

std::string KZ_UPnP_Manager::nameForRow(std::size_t row) const
{
    const KZ_UPnP_Device* device = deviceForRow(row);
    return device ? device->name : std::string();
}

std::string KZ_UPnP_Manager::statusForRow(std::size_t row) const
{
    const KZ_UPnP_Device* device = deviceForRow(row);
    // "-" stands for three cases: UPnP status turned off, no device at that row, or a device with
    // no status text yet.
    if (!upnpStatus_ || !device || device->userVisibleStatusString().empty()) return "-";
    return device->userVisibleStatusString();
}

void KZ_UPnP_Manager::setPlotInGraph(std::size_t row, bool plot)
{
    KZ_UPnP_Device* device = deviceForRow(row);
    if (!device) return;
    if (plot) {
        device->plotInGraph = true;
        // A stats request is only sent once the device is known to support the UPnP counter
        // commands; otherwise the flag alone is set.
        if (device->UPnP_CommandSupportFound) device->requestCurrentStats();
        // The request may have given up on the device.
        device = deviceForRow(row);
        // When the row no longer maps to a device, nothing is marked and the list is not reloaded.
        if (!device) return;
        device->monitoringUserPaused = false;
        device->setUserVisibleStatusString("Monitoring restarted");
    } else {
        device->plotInGraph = false;
        // Pending work is cancelled before the device is marked paused, so no answer in flight
        // updates a paused device.
        device->cancelActivity();
        device->monitoringUserPaused = true;
        device->setUserVisibleStatusString("Monitoring paused");
    }
    reloadDeviceListDisplay();
}

void KZ_UPnP_Manager::tableViewDeleteKey(const std::set<std::size_t>& selectedRows)
{
    pl::Dict& profiles = services_.host.userAssignedDevicePropertiesDict();
    // Rows are handled from highest to lowest. If removing a device shortens the row list, the
    // lower rows still waiting keep their positions; for rows {1, 3}, row 3 goes first and row 1
    // still names the same device.
    for (auto row = selectedRows.rbegin(); row != selectedRows.rend(); ++row) {
        // A row past the end of the list is skipped rather than treated as an error.
        if (*row >= UPnP_DevicesToDisplayIP_Array.size()) continue;
        // The key is copied, not referenced, because removeDevice runs later in this iteration.
        const std::string key = UPnP_DevicesToDisplayIP_Array[*row];
        if (KZ_UPnP_Device* device = deviceForKey(key)) device->cancelActivity();
        services_.host.removeDeviceName(key);
        profiles.erase(key);
        // The store is written once for each deleted row, not once at the end.
        services_.host.storeUserAssignedDevicePropertiesDict();
        removeDevice(key);
    }
    services_.host.refreshDeviceProfilesList();
    reloadDeviceListDisplay();
}

void KZ_UPnP_Manager::editUPnPDeviceProperties(const std::set<std::size_t>& selectedRows)
{
    // The panel only opens when exactly one row is selected; zero or several selected rows do
    // nothing.
    if (selectedRows.size() != 1) return;
    const KZ_UPnP_Device* device = deviceForRow(*selectedRows.begin());
    if (!device) return;
    // The key, not a pointer, is kept: the device can be destroyed while the panel is open, and
    // the save call then finds nothing and returns.
    deviceBeingEdited_ = device->ipPort;
    view_->showPropertyPanel({.name = device->name,
                              .deviceKey = device->ipPort,
                              .model = device->model,
                              .friendlyName = device->friendlyName,
                              .manufacturer = device->manufacturer,
                              .modelDescription = device->modelDescription,
                              .WANControlURL = device->WANControlURL,
                              .profile = device->profile,
                              .invertInOut = device->invertInOut});
}

void KZ_UPnP_Manager::saveEditedUPnPDeviceProperties(const UPnPDeviceProperties& fields)
{
    // A save with no open edit, or a second save after the first cleared the key, is ignored.
    if (!deviceBeingEdited_) return;
    const std::string key = *deviceBeingEdited_;
    KZ_UPnP_Device* device = deviceForKey(key);
    if (!device) return;
    device->name = fields.name;
    device->WANControlURL = fields.WANControlURL;
    device->profile = fields.profile;
    device->invertInOut = fields.invertInOut;

    const UPnPRequestProfile& profile = fields.profile;
    // Every value is stored as text, the flag as "1" or "0". The host's whole entry for this key
    // is replaced, so anything else stored under it is dropped.
    pl::Dict stored{{"deviceType", "UPnP_Device"},
                    {"deviceCustomName", fields.name},
                    {"WANControlURL", fields.WANControlURL},
                    {"UPnPDataInCommand", profile.UPnPDataInCommand},
                    {"UPnPDataOutCommand", profile.UPnPDataOutCommand},
                    {"UPnPDataInParseCommand", profile.UPnPDataInParseCommand},
                    {"UPnPDataOutParseCommand", profile.UPnPDataOutParseCommand},
                    {"UPnPService", profile.UPnPService},
                    {"SOAP1Text", profile.SOAP1Text},
                    {"SOAP3Text", profile.SOAP3Text},
                    {"SOAP5Text", profile.SOAP5Text},
                    {"SOAP7Text", profile.SOAP7Text},
                    {"invertInOut", fields.invertInOut ? "1" : "0"}};
    services_.host.userAssignedDevicePropertiesDict()[key] = std::move(stored);
    services_.host.storeUserAssignedDevicePropertiesDict();
    services_.host.renameDeviceWithIP_Port(key, fields.name);
    view_->closePropertyPanel();
    deviceBeingEdited_.reset();
    services_.host.refreshDeviceProfilesList();
    reloadDeviceListDisplay();
}

}  // namespace vantorel
