#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plist/Value.h"

namespace vantorel {

// The scan settings the SNMP window shows as texts: the address range, and the community and
// port given to scanned devices. Absent texts were never stored.
struct SnmpScanTexts {
    std::optional<std::string> startingSNMPDiscoverIP;
    std::optional<std::string> endingSNMPDiscoverIP;
    std::optional<std::string> communityString;
    std::optional<std::string> snmpPort;
};

// The stored settings of SNMP router monitoring. The application's settings table provides them.
class SnmpSettings {
public:
    virtual ~SnmpSettings() = default;
    // Monitoring on ("SNMPstate") and scanning on ("SNMPscanState"); none when never stored.
    virtual std::optional<bool> storedSNMPstate() const = 0;
    virtual void storeSNMPstate(bool on) = 0;
    virtual std::optional<bool> storedSNMPscanState() const = 0;
    virtual void storeSNMPscanState(bool on) = 0;
    virtual std::optional<std::int64_t> SNMPScanRateTag() const = 0;
    virtual void storeSNMPScanRateTag(std::int64_t tag) = 0;
    virtual SnmpScanTexts snmpScanTexts() const = 0;
    virtual void storeSnmpScanTexts(const SnmpScanTexts& texts) = 0;
    // Interface key to {"ipAddress", "communityString", "port", "interfaceString"}.
    virtual pl::Dict manuallyAddedIPList() const = 0;
    virtual void storeManuallyAddedIPList(const pl::Dict& records) = 0;
};

}  // namespace vantorel
