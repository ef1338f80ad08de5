#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "alerts/AlertServerClient.h"
#include "platform/Dialogs.h"
#include "platform/HttpClient.h"
#include "platform/RunLoop.h"
#include "traffic/RouterSampler.h"
#include "traffic/devicePropertiesManager.h"
#include "upnp/KZ_UPnP_Device.h"
#include "upnp/SsdpSocket.h"
#include "upnp/UPnPManagerHost.h"
#include "upnp/UPnPSettings.h"
#include "upnp/UPnP_Surveyor.h"

namespace vantorel {

struct UPnPManagerServices {
    RunLoop& runLoop;
    HttpClient& http;
    Dialogs& dialogs;
    UPnPSettings& settings;
    const AlertServerSettings& alertServer;
    UPnPManagerHost& host;
    // Makes the SSDP socket at each start.
    SsdpSocketFactory socketFactory;
    // Named in the alerts after sending a survey report.
    std::string supportAddress;
};

// UPnP router monitoring: finds Internet gateways with SSDP, reads each one's description for
// its WANCommonInterfaceConfig control URL, keeps the device list (dropping gateways that never
// answer), hands every described gateway's figures to each sampling round, and offers the
// per-device settings and the survey report. Main thread only.
class KZ_UPnP_Manager final : public RouterSampler,
                              public UPnPDeviceOwner,
                              public UPnPDeviceProfiles,
                              public UPnPSurveyDelegate {
public:
    static constexpr double kAutoStartDelay = 5.0;
    static constexpr double kDescriptionTimeout = 20.0;
    static constexpr double kSearchSendTimeout = 2.0;
    // Discovery cycles a gateway that never answered a traffic request survives.
    static constexpr std::int32_t kUnresponsiveCyclesBeforeDrop = 11;

    explicit KZ_UPnP_Manager(UPnPManagerServices services);
    ~KZ_UPnP_Manager() override;
    KZ_UPnP_Manager(const KZ_UPnP_Manager&) = delete;
    KZ_UPnP_Manager& operator=(const KZ_UPnP_Manager&) = delete;

    void setView(UPnPManagerView* view) { view_ = view ? view : &noView_; }
    void setEventListener(UPnPEventListener* listener) { listener_ = listener; }

    // --- Called by the application controller ---
    // Turns monitoring on and starts it kAutoStartDelay seconds later.
    void delayedAutoStart();
    void setSampleInterval(double seconds);
    void setRouterDiscoveryInterval(double seconds) { routerDiscoveryInterval = seconds; }
    bool upnpStatus() const { return upnpStatus_; }
    void cleanUp();

    // --- Start and stop (the window's switch) ---
    void scanButton(bool on);
    void start();
    void stop();

    // --- Discovery ---
    void startNetworkDiscovery();
    void udpSocketDidReceiveData(const std::vector<std::uint8_t>& data);
    void parseDiscoveryResponse(const std::string& response, const std::string& hex);
    bool isA_NewUPnP_Device(const std::string& deviceKey) const;
    void getNextUPnPDescription();

    // --- The device table ---
    std::size_t numberOfRows() const { return UPnP_DevicesToDisplayIP_Array.size(); }
    KZ_UPnP_Device* deviceForRow(std::size_t row) const;
    KZ_UPnP_Device* deviceForKey(const std::string& deviceKey) const;
    std::string nameForRow(std::size_t row) const;
    std::string statusForRow(std::size_t row) const;
    // The plot column's setter: pauses or restarts the row's device.
    void setPlotInGraph(std::size_t row, bool plot);
    void tableViewDeleteKey(const std::set<std::size_t>& selectedRows);
    void editUPnPDeviceProperties(const std::set<std::size_t>& selectedRows);
    void saveEditedUPnPDeviceProperties(const UPnPDeviceProperties& fields);
    const std::optional<std::string>& deviceBeingEdited() const { return deviceBeingEdited_; }

    // --- The survey report ---
    void initiateDeviceSurveyForSelectedTableDevice(const std::set<std::size_t>& selectedRows, bool force);
    void reviewDeviceSurvey(const std::string& surveyText) override;
    // Sends the compiled report (not edits made in the review window) with the review window's
    // make, model and e-mail fields.
    void sendRouterProfile(const std::string& make, const std::string& model, const std::string& userEmail);
    const std::string& compiledRouterInteractionReport() const { return compiledRouterInteractionReport_; }
    const UPnP_Surveyor* surveyor() const { return temporaryUPnP_Surveyor_.get(); }

    // --- RouterSampler ---
    bool samplerIsRunning() const override { return upnpStatus_; }
    // Every described gateway on every call, with its latest figures, paused ones included.
    CollectedSampleSet packageDevicesStatus() override;

    // --- UPnPDeviceOwner ---
    void deviceForgetRequest(const std::string& deviceKey) override;
    void reloadDeviceListDisplay() override { view_->reloadDeviceTable(); }
    void deviceStatusChanged(const KZ_UPnP_Device& device) override;

    // --- UPnPDeviceProfiles ---
    std::optional<std::string> revertDeviceToDefaultProfile(const std::string& deviceKey) override;
    void redisplayDeviceList() override { reloadDeviceListDisplay(); }

    // --- State ---
    const std::string& userFacingDiscoveryLog() const { return userFacingDiscoveryLog_; }
    bool socketOpen() const { return UDP_socket_ != nullptr; }
    bool descriptionRequestUnderway() const { return descriptionRequestUnderway_; }
    struct DescriptionRequest {
        std::string baseURL;
        std::string URL;
    };
    const std::deque<DescriptionRequest>& devicesToGetDescriptionsOf() const { return devicesToGetDescriptionsOf_; }

    std::map<std::string, std::unique_ptr<KZ_UPnP_Device>> UPnP_Devices;
    std::vector<std::string> UPnP_DevicesToDisplayIP_Array;
    double sampleIntervalInSeconds = 2.0;
    std::int64_t routerTrackingScheme = 0;
    double routerDiscoveryInterval = 120.0;

private:
    void appendToDiscoveryLog(const std::string& text);
    void removeDevice(std::string deviceKey);
    void applyStoredProperties(KZ_UPnP_Device& device) const;
    void descriptionFinished();
    void descriptionFailed();
    void readDescription(KZ_UPnP_Device& device, const std::string& text);

    UPnPManagerServices services_;
    UPnPManagerView noView_;
    UPnPManagerView* view_ = &noView_;
    UPnPEventListener* listener_ = nullptr;
    AlertServerClient alertServer_;

    bool upnpStatus_ = false;
    std::unique_ptr<SsdpSocket> UDP_socket_;
    std::unique_ptr<Timer> UPnPDiscoveryTimer_;
    std::unique_ptr<Timer> autoStartTimer_;
    std::deque<DescriptionRequest> devicesToGetDescriptionsOf_;
    bool descriptionRequestUnderway_ = false;
    std::unique_ptr<HttpRequestHandle> requestConnection_;
    std::string receivedDescriptionData_;
    std::string userFacingDiscoveryLog_;
    // The status kind last reported per device, so a working gateway's new speeds are not news.
    std::map<std::string, std::string> reportedStatusKinds_;

    std::unique_ptr<UPnP_Surveyor> temporaryUPnP_Surveyor_;
    std::optional<std::string> deviceBeingEdited_;
    std::optional<std::string> surveyedDevice_;
    std::string compiledRouterInteractionReport_;
    std::unique_ptr<AlertServerRequest> reportRequest_;
};

}  // namespace vantorel
