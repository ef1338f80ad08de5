#pragma once

#include <string>

namespace vantorel {

class KZ_UPnP_Device;

// What a gateway asks of the manager that made it. Main thread only.
class UPnPDeviceOwner {
public:
    virtual ~UPnPDeviceOwner() = default;
    // The device gives up on its gateway; the manager destroys it inside this call, so the
    // device must return at once without touching itself.
    virtual void deviceForgetRequest(const std::string& deviceKey) = 0;
    virtual void reloadDeviceListDisplay() = 0;
    // The device's status text changed.
    virtual void deviceStatusChanged(const KZ_UPnP_Device& device) = 0;
};

}  // namespace vantorel
