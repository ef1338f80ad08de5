#pragma once

namespace vantorel {

// The stored switch of UPnP monitoring ("UPnPscanState"). The application's settings table
// provides it.
class UPnPSettings {
public:
    virtual ~UPnPSettings() = default;
    virtual bool UPnPscanState() const = 0;
    virtual void setUPnPscanState(bool on) = 0;
};

}  // namespace vantorel
