#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/Date.h"
#include "platform/HttpClient.h"
#include "platform/RunLoop.h"
#include "upnp/UPnPDeviceOwner.h"
#include "upnp/UPnPSoapRequests.h"

namespace vantorel {

// One UPnP gateway: what its discovery answer and description said, and the polling of its byte
// totals. Two request methods: the standard WANCommonInterfaceConfig actions (method 1, one
// action per request, in and out alternating) and the combined "GetAddonInfos" (method 2).
// While the counters never moved the device switches methods every six polls and gives up after
// six switches. Main thread only.
class KZ_UPnP_Device {
public:
    // Failures in a row after which the next poll asks the manager to forget the device.
    static constexpr std::int32_t kFailuresBeforeForgetting = 61;
    // Polls per method while no traffic has been seen, and method switches before giving up.
    static constexpr std::int32_t kPollsPerMode = 6;
    static constexpr std::int32_t kMaxModeTrials = 6;
    static constexpr double kRetryDelay = 2.0;

    KZ_UPnP_Device(UPnPDeviceOwner& owner, HttpClient& http, RunLoop& runLoop, double sampleInterval,
                   std::int64_t routerTrackingScheme);
    ~KZ_UPnP_Device();
    KZ_UPnP_Device(const KZ_UPnP_Device&) = delete;
    KZ_UPnP_Device& operator=(const KZ_UPnP_Device&) = delete;

    // --- Polling ---
    void requestCurrentStats();
    void getStats();
    void pollCommonLinkProperties();
    void prepareForNextStatPollWithDelay(double delay);
    void parseIndependentlyPolledUPnPStatsResponse(const std::string& text);
    void parseCommonLinkPropertiesUPnPStatsResponse(const std::string& text);
    void cancelActivity();
    void revertToDefaultProfile();
    // Changes the nominal interval only while it is still 0.
    void setSampleInterval(double seconds);
    bool pollScheduled() const { return requestTimer_ && requestTimer_->isValid(); }
    bool transferUnderway() const { return requestConnection_ != nullptr; }

    void setUserVisibleStatusString(std::string status);
    const std::string& userVisibleStatusString() const { return userVisibleStatusString_; }

    // --- What discovery and the description said (set by the manager) ---
    std::string ipAddress;
    std::string port;
    std::string ipPort;  // the device key
    std::string baseURL;
    std::string deviceDescriptionFileURLString;
    std::string name = "Unknown device";
    std::string model;
    std::string friendlyName;
    std::string manufacturer;
    std::string modelDescription;
    std::string WANControlURL;
    std::int64_t routerTrackingScheme = 0;

    bool UPnP_DataMonitoringSupportFound = false;
    bool UPnP_CommandSupportFound = false;
    bool anyResponseEverReceived = false;
    bool anyNonZeroTrafficDataEverReceived = false;
    bool plotInGraph = true;
    bool monitoringUserPaused = false;
    bool invertInOut = false;
    std::int32_t unresponsiveForDiscoveryCycles = 0;

    // Captured texts for the survey report, by device key and kind.
    std::map<std::string, std::string> routerResponsesDict;
    std::string upnpDebuggingDeviceDiscoveryResponse;
    std::string upnpDebuggingDeviceDiscoveryResponseHEX;

    // --- Request settings ---
    UPnPRequestProfile profile;

    // --- Polling state ---
    bool statsRequestsUnderway = false;
    std::int32_t statsRequestType = 1;  // 1: in total, 2: out total (method 1)
    std::int32_t consecutiveRequestFailures = 0;
    std::int32_t upnpPollingMode = 1;
    std::int32_t currentStatModePollingAttempts = 0;
    std::int32_t modeTrials = 0;
    double sampleIntervalInSeconds = 0.0;
    std::optional<Date> lastBytesReceivedDate;
    std::optional<Date> lastBytesSentDate;
    std::optional<Date> lastHeardFromDate;
    std::int64_t bytesReceived = -1;
    std::int64_t bytesSent = -1;
    std::int64_t lastBytesReceived = 0;
    std::int64_t lastBytesSent = 0;
    std::int64_t bytesInLastSample = 0;
    std::int64_t bytesOutLastSample = 0;
    std::int64_t bytesInPerSecond = 0;
    std::int64_t bytesOutPerSecond = 0;
    std::int64_t bytesInLastSampleNormalizedToTestInterval = 0;
    std::int64_t bytesOutLastSampleNormalizedToTestInterval = 0;

    // --- Captures of the first request and answer of each method ---
    std::optional<std::string> soapDebuggingRequestURLMethod1;
    std::optional<std::string> soapDebuggingBodyMethod1;
    std::optional<std::string> soapDebuggingUpnpResponseMethod1;
    std::optional<std::string> soapDebuggingRequestURLMethod2;
    std::optional<std::string> soapDebuggingBodyMethod2;
    std::optional<std::string> soapDebuggingUpnpResponseMethod2;
    // 0: never asked, 1: a request was started, 2: an answer came while the method was in use.
    std::int32_t upnpDebuggingDeviceEverRespondedToStatRequestOnMethod1 = 0;
    std::int32_t upnpDebuggingDeviceEverRespondedToStatRequestOnMethod2 = 0;

private:
    struct Direction {
        std::optional<Date>& lastDate;
        const std::string& element;
        std::int64_t& total;
        std::int64_t& previous;
        std::int64_t& delta;
        std::int64_t& perSecond;
        std::int64_t& normalized;
    };
    Direction inDirection();
    Direction outDirection();
    void readTotal(const Direction& direction, const std::string& text, bool fromUnroundedQuotient);
    void startTransfer(const HttpRequest& request);
    void connectionDidFinishLoading();
    void connectionDidFailWithError();
    void reload() { owner_.reloadDeviceListDisplay(); }

    UPnPDeviceOwner& owner_;
    HttpClient& http_;
    RunLoop& runLoop_;
    std::string userVisibleStatusString_ = "🚫 Answers UPnP, not commands";
    std::unique_ptr<HttpRequestHandle> requestConnection_;
    std::string receivedDescriptionData_;
    std::unique_ptr<Timer> requestTimer_;
};

}  // namespace vantorel
