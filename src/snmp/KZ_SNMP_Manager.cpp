/*
 * Keeps the SNMP devices in a map keyed by address text, which owns them, and keeps the device
 * table as a flat vector of raw pointers to their interface rows. A scan parses the window's start
 * and end texts into a range cursor, and testNextIP probes one address per timer step every
 * SNMPScanRate_ seconds; after the last address, the next pass starts routerDiscoveryInterval_
 * seconds later. Manual devices come from settings and are marked deleteProof, so stop keeps them
 * while it removes scanned ones. Removed devices move into forgotten_ and are destroyed by a later
 * run-loop task guarded by life_. packageDevicesStatus hands each fresh row sample to the sampler
 * once.
 */
#include "snmp/KZ_SNMP_Manager.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "alerts/RouterProfileReport.h"

namespace vantorel {

namespace {

// The leading decimal digits of a port text, as the window reads its field; 0 without any.
std::uint16_t portFromText(const std::string& text)
{
    // Leading whitespace is skipped and digits are read until the first non-digit, so " 161x"
    // gives 161 and "abc" or "" gives 0.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping as soon as the value passes 65535 keeps the long from growing on a long digit
        // run and maps an out-of-range port to 0 rather than a wrapped value: "65537" returns 0
        // here instead of casting to 1.
        if (value > 65535) return 0;
    }
    return static_cast<std::uint16_t>(value);
}

// Returns a pointer into `record`, or null when the key is absent; the pointer stays usable only
// while the record is unchanged.
const pl::Value* member(const pl::Dict& record, std::string_view key)
{
    auto found = record.find(key);
    return found != record.end() ? &found->second : nullptr;
}

// A JSON string literal of `text`.
std::string jsonString(const std::string& text)
{
    // Only the quote, backslash, newline, carriage return and tab are escaped; every other byte is
    // copied unchanged.
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// Keys come out in map order, which is sorted, one per line with a two-space indent and " : "
// between key and value. For example, {a:1, b:2} gives "{", the line for a ending in a comma, the
// line for b without one, then "}". An empty map gives "{", a blank line and "}".
std::string prettyJson(const std::map<std::string, std::string>& values)
{
    if (values.empty()) return "{\n\n}";
    std::string out = "{\n";
    for (auto it = values.begin(); it != values.end(); ++it) {
        out += "  " + jsonString(it->first) + " : " + jsonString(it->second);
        out += std::next(it) != values.end() ? ",\n" : "\n";
    }
    return out + "}";
}

// A value that is not an integer counts as 0, and so does any number outside 1 to 65535, so 70000
// or -1 gives port 0.
std::uint16_t portFromValue(const pl::Value& value)
{
    const std::int64_t number = value.integerValue().value_or(0);
    return number > 0 && number <= 65535 ? static_cast<std::uint16_t>(number) : 0;
}

}  // namespace

// alertServer_ is built from services_ after the move, not from the moved-from parameter, which
// works because services_ is declared first. The manual devices loaded here are created with
// sampleIntervalInSeconds_ still at its initial 0.0.
KZ_SNMP_Manager::KZ_SNMP_Manager(SnmpManagerServices services)
    : services_(std::move(services)), alertServer_(services_.http, services_.runLoop, services_.alertServer)
{
    SNMPScanRate_ = kDefaultScanRate;
    if (auto tag = services_.settings.SNMPScanRateTag()) SNMPScanRate_ = scanRateForTag(*tag);
    loadManuallyEnteredIP_InterfacesFromPrefs();
}

KZ_SNMP_Manager::~KZ_SNMP_Manager()
{
    // Invalidating first makes any already-posted task that clears forgotten_ do nothing once the
    // manager is gone. The raw row pointers are then dropped before the devices they belong to.
    life_.invalidate();
    reportRequest_.reset();
    autoStartTimer_.reset();
    scanStepTimer_.reset();
    discoveryTimer_.reset();
    masterSNMP_InterfaceList_.clear();
    SNMP_Devices_Dict_.clear();
    forgotten_.clear();
}

double KZ_SNMP_Manager::scanRateForTag(std::int64_t tag)
{
    switch (tag) {
    case 0: return 0.5;
    case 1: return 0.3;
    case 2: return 0.1;
    case 3: return 0.03;
    case 4: return 0.01;
    default: return kDefaultScanRate;
    }
}

// Kept for devices added later and pushed to every existing device.
void KZ_SNMP_Manager::setSampleInterval(double seconds)
{
    sampleIntervalInSeconds_ = seconds;
    for (auto& [address, device] : SNMP_Devices_Dict_) device->setSampleInterval(seconds);
}

void KZ_SNMP_Manager::delayedAutoStart()
{
    // The stored on/off state may be loaded here, but it is then forced on, because this path runs
    // only when auto start is wanted. start follows after kAutoStartDelay unless start or stop
    // resets autoStartTimer_ first.
    loadSNMPSettings();
    snmpStatus_ = true;
    autoStartTimer_ = services_.runLoop.scheduleTimer(kAutoStartDelay, false, [this] { start(); });
}

void KZ_SNMP_Manager::loadSNMPSettings()
{
    // Only texts that were stored replace the window's current ones; a missing one keeps its
    // value. The scan and on/off flags are also changed only when stored.
    const SnmpScanTexts stored = services_.settings.snmpScanTexts();
    if (stored.startingSNMPDiscoverIP) scanTexts.startingSNMPDiscoverIP = stored.startingSNMPDiscoverIP;
    if (stored.endingSNMPDiscoverIP) scanTexts.endingSNMPDiscoverIP = stored.endingSNMPDiscoverIP;
    if (stored.communityString) scanTexts.communityString = stored.communityString;
    if (stored.snmpPort) scanTexts.snmpPort = stored.snmpPort;
    if (auto scanning = services_.settings.storedSNMPscanState()) snmpScanStatus_ = *scanning;
    if (auto on = services_.settings.storedSNMPstate()) snmpStatus_ = *on;
}

void KZ_SNMP_Manager::saveSNMPscanSettingsToPrefs() { services_.settings.storeSnmpScanTexts(scanTexts); }

// Only an absent text takes the fallback; a stored empty string stays empty.
std::string KZ_SNMP_Manager::scanText(const std::optional<std::string>& text, const char* fallback) const
{
    return text ? *text : std::string(fallback);
}

void KZ_SNMP_Manager::handleSNMPScanRatePopup(std::int64_t tag)
{
    // The new rate applies from the next scheduled step, since any pending step already has its
    // delay.
    SNMPScanRate_ = scanRateForTag(tag);
    services_.settings.storeSNMPScanRateTag(tag);
}

void KZ_SNMP_Manager::onOffSwitch(bool on)
{
    snmpStatus_ = on;
    // Dropping the cursor before start means a scan in progress begins again from the start
    // address rather than resuming.
    dropIPsToTest();
    services_.settings.storeSNMPstate(on);
    saveSNMPscanSettingsToPrefs();
    if (on)
        start();
    else
        stop();
}

void KZ_SNMP_Manager::start()
{
    // Resetting the auto-start timer keeps a manual switch-on and the delayed start from both
    // running start.
    autoStartTimer_.reset();
    snmpStatus_ = true;
    services_.settings.storeSNMPstate(true);
    // A copy: a device that starts may not change the table now, but nothing here relies on it.
    const std::vector<SNMP_Interface*> rows = masterSNMP_InterfaceList_;
    // Each row's device is checked unless statsRequestsUnderway is set; a device with several rows
    // is reached once per row, and the flag decides whether it is probed again.
    for (SNMP_Interface* row : rows) {
        KZ_SNMP_Device& device = row->snmpDeviceParent();
        if (!device.statsRequestsUnderway) device.checkForDevice();
    }
    if (snmpScanStatus_) {
        services_.settings.storeSNMPscanState(true);
        initializeSNMPscan();
    }
}

// Timers and the cursor go first, so no scan step or new pass runs against a table being emptied.
// Every device's activity is cancelled, including the manual ones that stay.
void KZ_SNMP_Manager::stop()
{
    autoStartTimer_.reset();
    discoveryTimer_.reset();
    scanStepTimer_.reset();
    dropIPsToTest();
    showStatusLine("SNMP Monitoring Off");
    snmpStatus_ = false;
    services_.settings.storeSNMPstate(false);
    for (auto& [address, device] : SNMP_Devices_Dict_) device->cancelActivity();
    // Scanned devices go; manual ones stay listed, idle.
    for (auto it = SNMP_Devices_Dict_.begin(); it != SNMP_Devices_Dict_.end();) {
        if (it->second->deleteProof) {
            ++it;
            continue;
        }
        // The device's rows leave the table before the device is moved out, so no row pointer
        // outlives it.
        KZ_SNMP_Device* device = it->second.get();
        std::erase_if(masterSNMP_InterfaceList_,
                      [device](const SNMP_Interface* row) { return &row->snmpDeviceParent() == device; });
        forgotten_.push_back(std::move(it->second));
        // The unique_ptr was moved into forgotten_, so erasing the entry does not destroy the
        // device; erase returns the next iterator to continue from.
        it = SNMP_Devices_Dict_.erase(it);
    }
    // The posted clear is guarded by life_, so it does nothing if the manager is destroyed first.
    if (!forgotten_.empty()) services_.runLoop.post(life_.guard([this] { forgotten_.clear(); }));
    reloadTable();
}

void KZ_SNMP_Manager::scanSwitch(bool on)
{
    snmpScanStatus_ = on;
    services_.settings.storeSNMPscanState(on);
    saveSNMPscanSettingsToPrefs();
    dropIPsToTest();
    // A pending step is cancelled either way; when scanning is switched on, initializeSNMPscan
    // builds a fresh pass.
    scanStepTimer_.reset();
    if (!on) {
        discoveryTimer_.reset();
        showStatusLine("IP SNMP Scanning stopped");
        return;
    }
    showStatusLine("Starting IP SNMP scanning");
    initializeSNMPscan();
}

void KZ_SNMP_Manager::initializeSNMPscan()
{
    services_.settings.storeSNMPscanState(true);
    // Devices found by this scan poll every kScanSampleInterval (2 s); devices already listed keep
    // their own interval, since setSampleInterval is not called.
    sampleIntervalInSeconds_ = kScanSampleInterval;
    const std::string startText = scanText(scanTexts.startingSNMPDiscoverIP, "");
    const std::string endText = scanText(scanTexts.endingSNMPDiscoverIP, "");
    std::optional<IPAddress> first = IPAddress::initWithIPString(startText);
    // The end text is parsed only after the start text is valid, so the alert names the start text
    // when it fails, and the end text otherwise. On failure the previous range is kept.
    std::optional<IPAddress> last = first ? IPAddress::initWithIPString(endText) : std::nullopt;
    if (!first || !last) {
        AlertRequest alert;
        alert.messageText = "Invalid IP Address: " + (first ? endText : startText);
        alert.informativeText = "Enter a valid IP Address.";
        services_.dialogs.runModalAlert(alert);
        return;
    }
    startScanAddress_ = std::move(first);
    endScanAddress_ = std::move(last);
    createIPScanList();
}

void KZ_SNMP_Manager::createIPScanList()
{
    // Any running pass and any scheduled next pass are cancelled before a new one starts.
    discoveryTimer_.reset();
    scanStepTimer_.reset();
    dropIPsToTest();
    if (!startScanAddress_ || !endScanAddress_) return;
    // A start after the end builds no cursor and schedules no next pass, so discovery stays idle
    // until the scan is initialized again. An equal start and end gives a one-address pass.
    if (startScanAddress_->isGreaterThan(*endScanAddress_)) return;
    IPsToTest_ = ScanCursor{*startScanAddress_, *endScanAddress_};
    testNextIP();
}

std::size_t KZ_SNMP_Manager::IPsToTestCount() const
{
    if (!IPsToTest_) return 0;
    std::size_t count = 0;
    IPAddress address = IPsToTest_->next;
    for (;;) {
        ++count;
        IPAddress following = address;
        following.increment();
        if (!following.isGreaterThan(address) || following.isGreaterThan(IPsToTest_->end)) return count;
        address = following;
    }
}

void KZ_SNMP_Manager::testNextIP()
{
    scanStepTimer_.reset();
    // With monitoring off or no cursor left, the chain of steps simply stops here.
    if (!snmpStatus_ || !IPsToTest_) return;
    const IPAddress address = IPsToTest_->next;
    IPAddress following = address;
    following.increment();
    // An address that does not step forward (the last of its first group) ends the pass.
    if (!following.isGreaterThan(address) || following.isGreaterThan(IPsToTest_->end))
        IPsToTest_.reset();
    else
        IPsToTest_->next = following;

    // Addresses already in the dictionary are skipped, because addDevice would replace the device
    // there, manual ones included. The port and community texts are read on every step, so edits
    // in the window apply mid-pass.
    if (!IPisInUse(address)) {
        KZ_SNMP_Device& device =
            addDevice(address.ipAddressString(), portFromText(scanText(scanTexts.snmpPort, kDefaultPort)),
                      scanText(scanTexts.communityString, kDefaultCommunity), sampleIntervalInSeconds_);
        device.checkForDevice();
    }
    if (IPsToTest_) {
        // The cursor still has addresses, so the next one is probed after SNMPScanRate_ seconds.
        scanStepTimer_ = services_.runLoop.scheduleTimer(SNMPScanRate_, false, [this] { testNextIP(); });
    } else {
        // The pass is over: the whole range is rebuilt after routerDiscoveryInterval_ (120 s
        // unless set), and the status line is cleared.
        discoveryTimer_ = services_.runLoop.scheduleTimer(routerDiscoveryInterval_, false, [this] { createIPScanList(); });
        showStatusLine("");
    }
}

bool KZ_SNMP_Manager::IPisInUse(const IPAddress& address) const
{
    // The key is the address's string form, the same key addDevice stores under.
    return SNMP_Devices_Dict_.contains(address.ipAddressString());
}

KZ_SNMP_Device* KZ_SNMP_Manager::deviceForAddress(std::string_view ipAddress) const
{
    // The std::less<> comparator lets the string_view be looked up without building a std::string.
    auto found = SNMP_Devices_Dict_.find(ipAddress);
    return found != SNMP_Devices_Dict_.end() ? found->second.get() : nullptr;
}

KZ_SNMP_Device& KZ_SNMP_Manager::addDevice(const std::string& ipAddress, std::uint16_t port,
                                           const std::string& community, double sampleInterval)
{
    // The device gets a reference to the manager and the current tracking scheme. Stored user
    // properties are applied before insertion.
    auto device = std::make_unique<KZ_SNMP_Device>(*this, ipAddress, sampleInterval, routerTrackingScheme_, port,
                                                   community);
    applyStoredDeviceProperties(*device);
    KZ_SNMP_Device& added = *device;
    // insert_or_assign destroys any device already stored at this address, which is why every
    // caller checks for the address first. The returned reference stays valid while the entry
    // remains.
    SNMP_Devices_Dict_.insert_or_assign(ipAddress, std::move(device));
    return added;
}

// The host's record for the address supplies the custom name, only when it is a string. It also
// supplies the port: a string goes through portFromText and a number through portFromValue, so
// "8161" and 8161 both give 8161.
void KZ_SNMP_Manager::applyStoredDeviceProperties(KZ_SNMP_Device& device)
{
    const pl::Dict& properties = services_.host.userAssignedDevicePropertiesDict();
    auto stored = properties.find(device.ipAddress());
    const pl::Dict* record = stored != properties.end() ? stored->second.asDict() : nullptr;
    if (!record) return;
    if (const pl::Value* name = member(*record, "deviceCustomName"); name && name->asString()) {
        device.customName = *name->asString();
        device.userAssignedName = true;
    }
    if (const pl::Value* port = member(*record, "deviceCustomPort")) {
        if (const std::string* text = port->asString())
            device.setPort(portFromText(*text));
        else
            device.setPort(portFromValue(*port));
    }
}

void KZ_SNMP_Manager::loadManuallyEnteredIP_InterfacesFromPrefs()
{
    for (const auto& [key, value] : services_.settings.manuallyAddedIPList()) {
        const pl::Dict* record = value.asDict();
        // A record must have exactly four entries, as addIPManually writes them: port,
        // communityString, ipAddress and interfaceString; any other record is skipped.
        if (!record || record->size() != 4) continue;
        const pl::Value* address = member(*record, "ipAddress");
        if (!address || !address->asString()) continue;
        const std::string& ipAddress = *address->asString();
        const pl::Value* interfaceValue = member(*record, "interfaceString");
        const std::string interfaceNumber =
            interfaceValue && interfaceValue->asString() ? *interfaceValue->asString() : std::string("1");
        // Several records can share an address, one per interface. The device is created for the
        // first of them, and each record then deploys its own interface on it.
        KZ_SNMP_Device* device = deviceForAddress(ipAddress);
        if (!device) {
            const pl::Value* community = member(*record, "communityString");
            const pl::Value* port = member(*record, "port");
            // A missing port gives 0 and a missing community gives an empty string.
            device = &addDevice(ipAddress, port ? portFromValue(*port) : 0,
                                community && community->asString() ? *community->asString() : std::string(),
                                sampleIntervalInSeconds_);
            device->name = "-";
            device->deleteProof = true;
        }
        // Position 0 makes insertRow append the row to the table.
        device->deployInterface(interfaceNumber, 0);
        manuallyAddedIP_Interfaces_.insert_or_assign(key, value);
    }
}

void KZ_SNMP_Manager::chooseInterface(SNMP_Interface& row, std::size_t popupIndex)
{
    // A pop-up index past the entries, or a row not in the table, is ignored. Otherwise the call
    // forwards the entry's interface number together with the row's current position.
    const auto entries = row.snmpDeviceParent().interfacePopupEntries();
    if (popupIndex >= entries.size()) return;
    const auto position = std::find(masterSNMP_InterfaceList_.begin(), masterSNMP_InterfaceList_.end(), &row);
    if (position == masterSNMP_InterfaceList_.end()) return;
    chooseInterface(static_cast<std::size_t>(position - masterSNMP_InterfaceList_.begin()), entries[popupIndex].first);
}

bool KZ_SNMP_Manager::addIPManually(const std::string& address, const std::string& community,
                                    const std::string& portText)
{
    const std::optional<IPAddress> parsed = IPAddress::initWithIPString(address);
    // Only an address that fails to parse returns false, which keeps the add-device window open.
    if (!parsed) {
        AlertRequest alert;
        alert.messageText = "Invalid IP address.";
        alert.informativeText = "The IP address entered was not formatted correctly.";
        services_.dialogs.runModalAlert(alert);
        return false;
    }
    if (IPisInUse(*parsed)) {
        AlertRequest alert;
        alert.messageText = "IP address already exists.";
        alert.informativeText =
            "An SNMP device entry with this IP address already exists.  To add a new list entry "
            "for this device with a different interface, choose the desired interface from the "
            "Interface popup button from the appropriate device entry in the list and a new "
            "entry will be created for you.";
        services_.dialogs.runModalAlert(alert);
        // A duplicate returns true: the window closes after the alert explains how to add another
        // interface.
        return true;
    }
    const std::string& ipAddress = parsed->ipAddressString();
    const std::uint16_t port = portFromText(portText);
    KZ_SNMP_Device& device = addDevice(ipAddress, port, community, sampleIntervalInSeconds_);
    device.name = "-";
    device.deleteProof = true;
    device.deployDefaultInterface();
    pl::Dict record;
    record["port"] = static_cast<std::int64_t>(port);
    record["communityString"] = community;
    record["ipAddress"] = ipAddress;
    record["interfaceString"] = std::string("1");
    // The record is keyed "<address>#1" with interface "1", the same key form the table's rows
    // use, so a later delete or interface choice finds it.
    manuallyAddedIP_Interfaces_.insert_or_assign(ipAddress + "#1", pl::Value(std::move(record)));
    services_.settings.storeManuallyAddedIPList(manuallyAddedIP_Interfaces_);
    // Probing starts right away only while monitoring is on; otherwise start picks the device up.
    if (snmpStatus_ && !device.statsRequestsUnderway) device.checkForDevice();
    reloadTable();
    return true;
}

std::string KZ_SNMP_Manager::statusForRow(std::size_t row) const
{
    if (row >= masterSNMP_InterfaceList_.size()) return {};
    const SNMP_Interface& interface = *masterSNMP_InterfaceList_[row];
    // A status set while monitoring is on wins; after stop, or before any status arrives, the
    // column falls back to the manual or "-" label.
    if (snmpStatus_ && !interface.userVisibleStatusString().empty()) return interface.userVisibleStatusString();
    return interface.snmpDeviceParent().deleteProof ? "Manually Added" : "-";
}

void KZ_SNMP_Manager::chooseInterface(std::size_t row, const std::string& interfaceNumber)
{
    if (row >= masterSNMP_InterfaceList_.size()) return;
    const SNMP_Interface& chosenRow = *masterSNMP_InterfaceList_[row];
    KZ_SNMP_Device& device = chosenRow.snmpDeviceParent();
    // One row per interface: choosing a listed interface again adds nothing.
    if (device.interfaceWithNumber(interfaceNumber)) return;
    // The new row's record is copied and stored only when the chosen row has a manual record, so
    // rows of scanned devices are not saved across launches.
    const std::string newKey = device.ipAddress() + "#" + interfaceNumber;
    if (auto manual = manuallyAddedIP_Interfaces_.find(chosenRow.ip_InterfaceNumber());
        manual != manuallyAddedIP_Interfaces_.end() && manual->second.asDict()) {
        pl::Dict copy = *manual->second.asDict();
        copy["interfaceString"] = interfaceNumber;
        manuallyAddedIP_Interfaces_.insert_or_assign(newKey, pl::Value(std::move(copy)));
        services_.settings.storeManuallyAddedIPList(manuallyAddedIP_Interfaces_);
    }
    // The new row goes right after `row` through insertRow: with 5 rows, choosing from row 2
    // places it at index 3, while choosing from row 0 or row 4 appends it.
    device.deployInterface(interfaceNumber, static_cast<std::int64_t>(row));
    reloadTable();
}

void KZ_SNMP_Manager::setPlot(std::size_t row, bool plot)
{
    if (row >= masterSNMP_InterfaceList_.size()) return;
    SNMP_Interface& interface = *masterSNMP_InterfaceList_[row];
    if (plot)
        interface.snmpDeviceParent().unPauseInterface(interface);
    else
        interface.snmpDeviceParent().pauseInterface(interface);
}

void KZ_SNMP_Manager::tableViewDeleteKey(const std::set<std::size_t>& selectedRows)
{
    // The rows first, by address: deleting one renumbers those after it.
    std::vector<SNMP_Interface*> doomed;
    // Walking the set in reverse collects the highest rows first; each index is checked against
    // the table size.
    for (auto it = selectedRows.rbegin(); it != selectedRows.rend(); ++it)
        if (*it < masterSNMP_InterfaceList_.size()) doomed.push_back(masterSNMP_InterfaceList_[*it]);
    for (SNMP_Interface* row : doomed) {
        const std::string key = row->ip_InterfaceNumber();
        services_.host.forgetDeviceKey(key);
        manuallyAddedIP_Interfaces_.erase(key);
        row->snmpDeviceParent().removeInterface(*row);
    }
    // The manual list is stored once, after every removal.
    services_.settings.storeManuallyAddedIPList(manuallyAddedIP_Interfaces_);
    reloadTable();
}

std::optional<SnmpRowProperties> KZ_SNMP_Manager::editSNMPDeviceProperties(
    const std::set<std::size_t>& selectedRows) const
{
    // Any selection other than one valid row gives nothing.
    if (selectedRows.size() != 1 || *selectedRows.begin() >= masterSNMP_InterfaceList_.size()) return std::nullopt;
    const SNMP_Interface& row = *masterSNMP_InterfaceList_[*selectedRows.begin()];
    const KZ_SNMP_Device& device = row.snmpDeviceParent();
    SnmpRowProperties fields;
    fields.ipAddress = device.ipAddress();
    fields.interfaceNumber = row.interfaceNumber();
    fields.interfaceName = row.interfaceName;
    fields.interfaceCustomName = row.customName;
    // The port is shown as decimal text.
    fields.port = std::to_string(device.port());
    fields.model = device.model;
    fields.deviceCustomName = device.customName;
    fields.invertInOut = row.invertInOut;
    return fields;
}

void KZ_SNMP_Manager::saveEditedSNMPDeviceProperties(const SnmpRowProperties& fields)
{
    // The row is found again by its "<address>#<number>" key; when none matches, nothing is saved.
    const std::string key = fields.ipAddress + "#" + fields.interfaceNumber;
    SNMP_Interface* row = SNMP_InterfaceForKey(key);
    if (!row) return;
    KZ_SNMP_Device& device = row->snmpDeviceParent();
    pl::Dict deviceRecord;
    deviceRecord["deviceType"] = "SNMP_Device";
    pl::Dict interfaceRecord;
    interfaceRecord["deviceType"] = "SNMP_Interface";
    bool named = false;
    if (fields.interfaceCustomName.size() >= 2) {
        row->customName = fields.interfaceCustomName;
        interfaceRecord["interfaceCustomName"] = fields.interfaceCustomName;
        named = true;
    }
    // Ports are compared after parsing, so "0161" against a current 161 counts as unchanged. A
    // changed port is stored as the text typed, and the requestor is pointed at it.
    if (!fields.port.empty() && portFromText(fields.port) != device.port()) {
        device.setPort(portFromText(fields.port));
        device.updateRequestorAddress();
        deviceRecord["deviceCustomPort"] = fields.port;
    }
    if (fields.deviceCustomName.size() >= 2) {
        device.customName = fields.deviceCustomName;
        device.userAssignedName = true;
        deviceRecord["deviceCustomName"] = fields.deviceCustomName;
        named = true;
    }
    row->invertInOut = fields.invertInOut;
    // The flag is always applied to the row but stored only when set.
    if (fields.invertInOut) interfaceRecord["invertInOut"] = "1";
    // Both records are written on every save, even when they carry only their deviceType.
    services_.host.setDeviceProperties(device.ipAddress(), std::move(deviceRecord));
    services_.host.setDeviceProperties(key, std::move(interfaceRecord));
    if (named) {
        // A device name shows in every row of the device.
        for (const auto& deviceRow : device.snmpInterfaces()) {
            deviceRow->buildDisplayName();
            services_.host.renameDeviceWithIP_Port(deviceRow->ip_InterfaceNumber(), deviceRow->displayName());
        }
    }
    reloadTable();
}

std::optional<SnmpRouterReview> KZ_SNMP_Manager::postRouterResponsesForSelectedTableDevice(
    const std::set<std::size_t>& selectedRows, bool force)
{
    // Only the lowest selected row counts, since std::set is ordered.
    if (selectedRows.empty() || *selectedRows.begin() >= masterSNMP_InterfaceList_.size()) return std::nullopt;
    const KZ_SNMP_Device& device = masterSNMP_InterfaceList_[*selectedRows.begin()]->snmpDeviceParent();
    const SnmpAgentChannel* requestor = device.snmpRequestor();
    const bool recorded = requestor && !requestor->rawResponseLoggingDict().empty();
    // For example, a device with recorded replies that has already reported traffic shows the
    // review only with force; without it the alert says monitoring is in progress.
    if (recorded && (force || !device.anyNonZeroTrafficDataEverReceived)) {
        SnmpRouterReview review{device.ipAddress(), prettyJson(requestor->rawResponseLoggingDict()),
                                "snmpwalk -c " + device.publicCommunity() + " -O n " + device.ipAddress()};
        // Kept only when a review is returned, so sendRouterProfile always sends the last text
        // actually shown.
        reviewedRouterProfile_ = review.text;
        return review;
    }
    AlertRequest alert;
    if (recorded) {
        alert.messageText = "Router Monitoring in Progress";
        alert.informativeText = "This router profile has been recognized successfully.";
    } else {
        alert.messageText = "Router is not responding";
        alert.informativeText = "This router is not responding to SNMP queries so no router profile is available.";
    }
    services_.dialogs.runModalAlert(alert);
    return std::nullopt;
}

void KZ_SNMP_Manager::sendRouterProfile(const std::string& make, const std::string& model,
                                        const std::string& userEmail)
{
    // A new report replaces reportRequest_, which releases any earlier request still held.
    if (reviewedRouterProfile_.empty()) return;
    reportRequest_ = sendRouterProfileReportAndTell(alertServer_, services_.dialogs, services_.supportAddress,
                                                    reviewedRouterProfile_, make, model, userEmail);
}

SNMP_Interface* KZ_SNMP_Manager::SNMP_InterfaceForKey(std::string_view key) const
{
    const std::size_t hash = key.find('#');
    if (hash == std::string_view::npos) return nullptr;
    const KZ_SNMP_Device* device = deviceForAddress(key.substr(0, hash));
    return device ? device->interfaceWithNumber(std::string(key.substr(hash + 1))) : nullptr;
}

CollectedSampleSet KZ_SNMP_Manager::packageDevicesStatus()
{
    CollectedSampleSet samples;
    for (SNMP_Interface* row : masterSNMP_InterfaceList_) {
        // Rows without a display name, without a new sample, or paused by the user are left out.
        if (row->displayName().empty() || !row->freshDataLoaded || row->monitoringUserPaused) continue;
        CollectedSample sample;
        // Negative normalized counts are clamped to 0 before the unsigned conversion.
        sample.bytesInLastSample = static_cast<std::uint64_t>(std::max<std::int64_t>(
            row->bytesInLastSampleNormalizedToTestInterval, 0));
        sample.bytesOutLastSample = static_cast<std::uint64_t>(std::max<std::int64_t>(
            row->bytesOutLastSampleNormalizedToTestInterval, 0));
        sample.ip_Interface = row->ip_InterfaceNumber();
        sample.deviceName = row->displayName();
        samples.insert_or_assign(row->ip_InterfaceNumber(), std::move(sample));
        // Clearing the flag makes each sample reported once; rows sharing a key overwrite each
        // other in the set.
        row->freshDataLoaded = false;
    }
    return samples;
}

std::unique_ptr<SnmpAgentChannel> KZ_SNMP_Manager::makeChannel(KZ_SNMP_Device& device)
{
    // The channel is built from the device's current address, port and community, so a port change
    // needs a new channel.
    return services_.channelFactory(device.ipAddress(), device.port(), device.publicCommunity(), device);
}

void KZ_SNMP_Manager::insertRow(SNMP_Interface& row, std::int64_t position)
{
    const auto size = static_cast<std::int64_t>(masterSNMP_InterfaceList_.size());
    // A position p from 1 to size - 2 inserts after p; 0, negative values, the last index and
    // anything beyond append. With 5 rows, position 2 inserts at index 3.
    if (position >= 1 && position < size - 1)
        masterSNMP_InterfaceList_.insert(masterSNMP_InterfaceList_.begin() + position + 1, &row);
    else
        masterSNMP_InterfaceList_.push_back(&row);
}

void KZ_SNMP_Manager::removeRow(const SNMP_Interface& row)
{
    // Every entry pointing at the row is removed.
    std::erase(masterSNMP_InterfaceList_, &row);
}

void KZ_SNMP_Manager::rowStatusChanged(const SNMP_Interface& row)
{
    if (listener_) listener_->routerInterfaceStatusChanged(row);
}

void KZ_SNMP_Manager::showStatusLine(const std::string& text)
{
    // Kept so statusLine() can report it even without a listener.
    statusLine_ = text;
    if (listener_) listener_->routerStatusLine(text);
}

void KZ_SNMP_Manager::deviceForgetRequest(const std::string& ipAddress, const std::string& reason)
{
    auto found = SNMP_Devices_Dict_.find(ipAddress);
    // An unknown address is ignored, so a repeated request does nothing.
    if (found == SNMP_Devices_Dict_.end()) return;
    KZ_SNMP_Device* device = found->second.get();
    std::erase_if(masterSNMP_InterfaceList_,
                  [device](const SNMP_Interface* row) { return &row->snmpDeviceParent() == device; });
    forgotten_.push_back(std::move(found->second));
    SNMP_Devices_Dict_.erase(found);
    services_.runLoop.post(life_.guard([this] { forgotten_.clear(); }));
    reloadTable();
    // The listener hears of it only after the table no longer shows the device.
    if (listener_) listener_->routerDeviceForgotten(ipAddress, reason);
}

}  // namespace vantorel
