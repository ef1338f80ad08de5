#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "alerts/AlertServerClient.h"
#include "alerts/AlertServerSettings.h"
#include "base/LivenessToken.h"
#include "platform/Dialogs.h"
#include "platform/HttpClient.h"
#include "platform/RunLoop.h"
#include "plist/Value.h"
#include "snmp/IPAddress.h"
#include "snmp/KZ_SNMP_Device.h"
#include "snmp/SnmpAgentChannel.h"
#include "snmp/SnmpManagerHost.h"
#include "snmp/SnmpSettings.h"
#include "traffic/RouterSampler.h"

namespace vantorel {

// The SNMP property panel's fields for one row.
struct SnmpRowProperties {
    std::string ipAddress;
    std::string interfaceNumber;
    std::string interfaceName;
    std::string interfaceCustomName;
    std::string port;
    std::string model;
    std::string deviceCustomName;
    bool invertInOut = false;
};

// What the router profile review window shows for a device.
struct SnmpRouterReview {
    std::string ipAddress;
    // The recorded replies as pretty-printed JSON.
    std::string text;
    // The equivalent command line, for the report's reader.
    std::string commandLine;
};

struct SnmpManagerServices {
    RunLoop& runLoop;
    HttpClient& http;
    Dialogs& dialogs;
    SnmpSettings& settings;
    const AlertServerSettings& alertServer;
    SnmpManagerHost& host;
    // Makes each device's requestor.
    SnmpChannelFactory channelFactory;
    // Named in the alerts after sending a router profile report.
    std::string supportAddress;
};

// SNMP router monitoring: the devices, the address scan, the device table and the samples the
// controller collects on its sampling tick. Owned by the application controller; main thread only.
class KZ_SNMP_Manager final : public RouterSampler {
public:
    static constexpr double kDefaultScanRate = 0.3;
    // Seconds from delayedAutoStart to start.
    static constexpr double kAutoStartDelay = 5.0;
    // The polling interval of scanned devices.
    static constexpr double kScanSampleInterval = 2.0;
    // The SNMP window's community and port texts when none was stored.
    static constexpr const char* kDefaultCommunity = "public";
    static constexpr const char* kDefaultPort = "161";

    // Loads the scan rate and the manual devices.
    explicit KZ_SNMP_Manager(SnmpManagerServices services);
    ~KZ_SNMP_Manager() override;
    KZ_SNMP_Manager(const KZ_SNMP_Manager&) = delete;
    KZ_SNMP_Manager& operator=(const KZ_SNMP_Manager&) = delete;

    void setListener(RouterMonitorListener* listener) { listener_ = listener; }

    // --- Called by the application controller ---
    void setSampleInterval(double seconds);
    void setRouterDiscoveryInterval(double seconds) { routerDiscoveryInterval_ = seconds; }
    double routerDiscoveryInterval() const { return routerDiscoveryInterval_; }
    void setRouterTrackingScheme(std::int64_t scheme) { routerTrackingScheme_ = scheme; }
    // At launch when "SNMPstate" is on: loads the settings and starts kAutoStartDelay later.
    void delayedAutoStart();
    // "<address>#<number>" to its row; none when absent.
    SNMP_Interface* SNMP_InterfaceForKey(std::string_view key) const;

    // RouterSampler
    bool samplerIsRunning() const override { return snmpStatus_; }
    // Every unpaused row with a sample since the last collection, once.
    CollectedSampleSet packageDevicesStatus() override;

    // --- The SNMP window's switches and settings ---
    void loadSNMPSettings();
    void onOffSwitch(bool on);
    void scanSwitch(bool on);
    void handleSNMPScanRatePopup(std::int64_t tag);
    static double scanRateForTag(std::int64_t tag);
    void saveSNMPscanSettingsToPrefs();
    // The window's four texts; the window writes them before it calls a switch.
    SnmpScanTexts scanTexts;

    void start();
    void stop();
    void initializeSNMPscan();
    void createIPScanList();
    void testNextIP();
    bool IPisInUse(const IPAddress& address) const;

    // --- Manual devices ---
    void loadManuallyEnteredIP_InterfacesFromPrefs();
    // The interface column's setter: the entry at `popupIndex` of the row's device's interface
    // pop-up (KZ_SNMP_Device::interfacePopupEntries) names the interface by its number. Unless a
    // row has that interface already, it is added right after `row`; a manual row's record is
    // copied for it and stored.
    void chooseInterface(SNMP_Interface& row, std::size_t popupIndex);
    // The add-device window's texts. Returns whether the window closes: it stays open only for an
    // address that is not valid, so the user can correct it.
    bool addIPManually(const std::string& address, const std::string& community, const std::string& portText);

    // --- The device table (rows are positions in masterSNMP_InterfaceList) ---
    // The status column: the row's status while monitoring is on and one is set, otherwise
    // "Manually Added" for a manual device and "-" for others.
    std::string statusForRow(std::size_t row) const;
    // The interface column: adds the row of `interfaceNumber` right after `row`; a manual row's
    // record is copied for the new key so the row comes back after a relaunch.
    void chooseInterface(std::size_t row, const std::string& interfaceNumber);
    // The plot column: pauses or resumes the row.
    void setPlot(std::size_t row, bool plot);
    void tableViewDeleteKey(const std::set<std::size_t>& selectedRows);
    // The property panel of the single selected row; none for any other selection.
    std::optional<SnmpRowProperties> editSNMPDeviceProperties(const std::set<std::size_t>& selectedRows) const;
    // Saves the panel for the row of `fields` (address and interface number); names shorter than
    // two characters and an unchanged port are left alone.
    void saveEditedSNMPDeviceProperties(const SnmpRowProperties& fields);
    // D (force) and P: the review of the first selected row's device when its replies were
    // recorded and it is not known to report traffic (or force); otherwise an alert says why not.
    // The review's text is kept as the report sendRouterProfile sends.
    std::optional<SnmpRouterReview> postRouterResponsesForSelectedTableDevice(const std::set<std::size_t>& selectedRows,
                                                                              bool force);
    // The review window's Send: the last reviewed text (not edits made in the window) goes to the
    // alert server with the window's make, model and e-mail fields, and an alert tells how it
    // ended. The window closes itself before it calls this; the manager has no view to close.
    // Asynchronous, one attempt: the alert comes on a later turn. Nothing is sent before a review.
    void sendRouterProfile(const std::string& make, const std::string& model, const std::string& userEmail);
    const std::string& reviewedRouterProfile() const { return reviewedRouterProfile_; }

    // --- State ---
    bool snmpStatus() const { return snmpStatus_; }
    bool snmpScanStatus() const { return snmpScanStatus_; }
    double SNMPScanRate() const { return SNMPScanRate_; }
    double sampleIntervalInSeconds() const { return sampleIntervalInSeconds_; }
    const std::map<std::string, std::unique_ptr<KZ_SNMP_Device>, std::less<>>& SNMP_Devices_Dict() const
    {
        return SNMP_Devices_Dict_;
    }
    KZ_SNMP_Device* deviceForAddress(std::string_view ipAddress) const;
    const std::vector<SNMP_Interface*>& masterSNMP_InterfaceList() const { return masterSNMP_InterfaceList_; }
    const pl::Dict& manuallyAddedIP_Interfaces() const { return manuallyAddedIP_Interfaces_; }
    // Addresses still to probe in this pass.
    std::size_t IPsToTestCount() const;
    bool hasDiscoveryTimer() const { return discoveryTimer_ && discoveryTimer_->isValid(); }
    bool hasPendingScanStep() const { return scanStepTimer_ && scanStepTimer_->isValid(); }
    const std::string& statusLine() const { return statusLine_; }

    // --- For the devices ---
    RunLoop& runLoop() { return services_.runLoop; }
    std::unique_ptr<SnmpAgentChannel> makeChannel(KZ_SNMP_Device& device);
    SnmpManagerHost& host() { return services_.host; }
    void insertRow(SNMP_Interface& row, std::int64_t position);
    void removeRow(const SNMP_Interface& row);
    void rowStatusChanged(const SNMP_Interface& row);
    void showStatusLine(const std::string& text);
    // The device leaves the dictionary and its rows the table; it is destroyed once the current
    // main-thread work is done, since it may be the caller.
    void deviceForgetRequest(const std::string& ipAddress, const std::string& reason);
    void reloadTable() {}

private:
    struct ScanCursor {
        IPAddress next;
        IPAddress end;
    };

    KZ_SNMP_Device& addDevice(const std::string& ipAddress, std::uint16_t port, const std::string& community,
                              double sampleInterval);
    void applyStoredDeviceProperties(KZ_SNMP_Device& device);
    void dropIPsToTest() { IPsToTest_.reset(); }
    void setScanSwitchState(bool on);
    std::string scanText(const std::optional<std::string>& text, const char* fallback) const;

    SnmpManagerServices services_;
    RouterMonitorListener* listener_ = nullptr;
    bool snmpStatus_ = false;
    bool snmpScanStatus_ = false;
    std::map<std::string, std::unique_ptr<KZ_SNMP_Device>, std::less<>> SNMP_Devices_Dict_;
    std::vector<SNMP_Interface*> masterSNMP_InterfaceList_;
    pl::Dict manuallyAddedIP_Interfaces_;
    // The addresses left in this pass, from `next` to `end`: kept as a range, not a list, so a
    // wide range costs nothing up front.
    std::optional<ScanCursor> IPsToTest_;
    std::optional<IPAddress> startScanAddress_;
    std::optional<IPAddress> endScanAddress_;
    double sampleIntervalInSeconds_ = 0.0;
    double routerDiscoveryInterval_ = 120.0;
    double SNMPScanRate_ = kDefaultScanRate;
    std::int64_t routerTrackingScheme_ = 0;
    std::unique_ptr<Timer> discoveryTimer_;
    std::unique_ptr<Timer> scanStepTimer_;
    std::unique_ptr<Timer> autoStartTimer_;
    std::string statusLine_;
    std::vector<std::unique_ptr<KZ_SNMP_Device>> forgotten_;
    AlertServerClient alertServer_;
    std::string reviewedRouterProfile_;
    std::unique_ptr<AlertServerRequest> reportRequest_;
    LivenessToken life_;
};

}  // namespace vantorel
