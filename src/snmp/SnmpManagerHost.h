#pragma once

#include <string>

#include "plist/Value.h"

namespace vantorel {

class SNMP_Interface;

// What the SNMP manager asks of the application controller. Main thread only.
class SnmpManagerHost {
public:
    virtual ~SnmpManagerHost() = default;
    // The device properties the user gave, keyed by address or interface key.
    virtual const pl::Dict& userAssignedDevicePropertiesDict() const = 0;
    // ipToDeviceNameDictionary: the name a traffic source shows under its interface key.
    virtual void setDeviceNameForKey(const std::string& key, const std::string& name) = 0;
    // A deleted row: its key leaves ipToDeviceNameDictionary and the stored device properties.
    virtual void forgetDeviceKey(const std::string& key) { (void)key; }
    // The property panel's record replaces the one stored under `key` (an address or an
    // interface key), and the store is written.
    virtual void setDeviceProperties(const std::string& key, pl::Dict record)
    {
        (void)key;
        (void)record;
    }
    // A traffic source's new display name, for the device-properties list and the graphs.
    virtual void renameDeviceWithIP_Port(const std::string& key, const std::string& name)
    {
        (void)key;
        (void)name;
    }
};

// Hears what the SNMP window would show: its status line, and the changes of the rows' status.
// The program without windows writes them out. Main thread only.
class RouterMonitorListener {
public:
    virtual ~RouterMonitorListener() = default;
    // The window's status line ("Checking: 192.168.1.1", "SNMP Monitoring Off"); empty clears it.
    virtual void routerStatusLine(const std::string& text) = 0;
    // A row's status became a different kind of text (the speeds of each sample are one kind).
    virtual void routerInterfaceStatusChanged(const SNMP_Interface& row) = 0;
    // A device left the list with its rows, saying why.
    virtual void routerDeviceForgotten(const std::string& ipAddress, const std::string& reason) = 0;
};

}  // namespace vantorel
