#pragma once

#include <string>
#include <vector>

#include "plist/Value.h"
#include "upnp/UPnPSoapRequests.h"

namespace vantorel {

// What the UPnP manager uses of the application controller: device names and the profiles the
// user made, both keyed by device key. Main thread only.
class UPnPManagerHost {
public:
    virtual ~UPnPManagerHost() = default;
    virtual pl::Dict& userAssignedDevicePropertiesDict() = 0;
    // Writes userAssignedDevicePropertiesDict to the store.
    virtual void storeUserAssignedDevicePropertiesDict() = 0;
    // ipToDeviceNameDictionary
    virtual void setDeviceName(const std::string& deviceKey, const std::string& name) = 0;
    virtual void removeDeviceName(const std::string& deviceKey) = 0;
    virtual void renameDeviceWithIP_Port(const std::string& deviceKey, const std::string& name) = 0;
    virtual void refreshDeviceProfilesList() {}
};

// The fields of the property panel.
struct UPnPDeviceProperties {
    std::string name;
    std::string deviceKey;
    std::string model;
    std::string friendlyName;
    std::string manufacturer;
    std::string modelDescription;
    std::string WANControlURL;
    UPnPRequestProfile profile;
    bool invertInOut = false;
};

// The UPnP window: the device table, the discovery log view, the property panel and the review
// window of the survey report. Every call has a default that does nothing, for a program
// without windows.
class UPnPManagerView {
public:
    virtual ~UPnPManagerView() = default;
    virtual void reloadDeviceTable() {}
    virtual void showDiscoveryLog(const std::string& text) { (void)text; }
    virtual void setScanSwitch(bool on) { (void)on; }
    virtual void showPropertyPanel(const UPnPDeviceProperties& properties) { (void)properties; }
    virtual void closePropertyPanel() {}
    // The review window with the report and its make, model and e-mail fields emptied.
    virtual void showSurveyReview(const std::string& report) { (void)report; }
    virtual void closeSurveyReview() {}
    virtual void beep() {}
};

// Hears the UPnP discovery log's lines and the devices' status changes, for the program
// without windows.
class UPnPEventListener {
public:
    virtual ~UPnPEventListener() = default;
    virtual void routerEventLogged(const std::string& text) = 0;
};

}  // namespace vantorel
