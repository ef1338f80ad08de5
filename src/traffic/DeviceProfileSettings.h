#pragma once

#include "plist/Value.h"

namespace vantorel {

// Where the device profiles the user made are kept between runs. The application's settings
// table provides it.
class DeviceProfileSettings {
public:
    virtual ~DeviceProfileSettings() = default;
    virtual pl::Dict userAssignedDeviceProperties() const = 0;
    virtual void storeUserAssignedDeviceProperties(const pl::Dict& profiles) = 0;
};

}  // namespace vantorel
