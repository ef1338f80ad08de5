/*
 * Builds an interface's display name from its device's names and its own, and reduces each status
 * to a kind, so that speed reports differing only in their numbers do not count as a change.
 */
#include "snmp/SNMP_Interface.h"

#include "snmp/KZ_SNMP_Device.h"

namespace vantorel {

namespace {

// Every speed report starts with this mark; its numbers change with each sample.
constexpr std::string_view kSpeedReportMark = "\u2705 In: ";

std::string_view statusKind(std::string_view status)
{
    // Any status that begins with kSpeedReportMark collapses to the mark itself, so two speed
    // reports compare equal; every other status is its own kind.
    return status.starts_with(kSpeedReportMark) ? kSpeedReportMark : status;
}

}  // namespace

SNMP_Interface::SNMP_Interface(KZ_SNMP_Device& device, std::string interfaceNumber, std::string name)
    : interfaceName(std::move(name)), snmpDeviceParent_(&device), interfaceNumber_(std::move(interfaceNumber)),
      ip_InterfaceNumber_(device.ipAddress() + "#" + interfaceNumber_)
{
    buildDisplayName();
}

void SNMP_Interface::buildDisplayName()
{
    const KZ_SNMP_Device& device = *snmpDeviceParent_;
    displayName_ = device.customName.empty() ? device.name : device.customName;
    displayName_ += " : ";
    displayName_ += customName.empty() ? interfaceName : customName;
}

bool SNMP_Interface::takeStatusChange()
{
    // Only a change of kind updates reportedStatus_, so a fresh speed report leaves the earlier
    // one stored.
    if (statusKind(userVisibleStatusString_) == statusKind(reportedStatus_)) return false;
    reportedStatus_ = userVisibleStatusString_;
    return true;
}

void SNMP_Interface::revertToDefaultProfile()
{
    customName.clear();
    buildDisplayName();
}

}  // namespace vantorel
