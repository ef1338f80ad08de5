/*
 * Runs UPnP gateway discovery and hands found gateways to their own polling objects. start binds
 * the SSDP socket, sends a search at once and then every routerDiscoveryInterval seconds. Each
 * answer with a new key becomes a KZ_UPnP_Device, stored in UPnP_Devices and appended to the
 * display order. Description fetches then run one at a time from a queue, and a finished one fills
 * in the device's names and control URL and starts its polling. Each discovery pass ages gateways
 * that never answered and drops them after kUnresponsiveCyclesBeforeDrop passes; removeDevice
 * cancels a device's activity before erasing it.
 */
#include "upnp/KZ_UPnP_Manager.h"

#include <utility>

#include "base/MainThreadCheck.h"
#include "upnp/UPnPText.h"

namespace vantorel {

namespace {

constexpr const char* kSsdpGroup = "239.255.255.250";
constexpr std::uint16_t kSsdpPort = 1900;
constexpr const char* kWANCommonInterfaceConfigURN = "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:";

// Status texts that differ only in their figures are one kind: a working gateway's speeds and a
// zero-counter gateway's poll count change with every poll.
std::string statusKind(const std::string& status)
{
    // A status starting with either prefix reduces to that prefix, so only a change of kind
    // counts; any other status is compared whole.
    for (const char* prefix : {"✅ ", "🚫 Mode: "})
        if (status.starts_with(prefix)) return prefix;
    return status;
}

}  // namespace

// services_ is declared before alertServer_, so alertServer_ is built from the already moved-in
// services.
KZ_UPnP_Manager::KZ_UPnP_Manager(UPnPManagerServices services)
    : services_(std::move(services)), alertServer_(services_.http, services_.runLoop, services_.alertServer)
{
}

KZ_UPnP_Manager::~KZ_UPnP_Manager()
{
    // Devices and transfers go before the socket, none of them calls back while going.
    temporaryUPnP_Surveyor_.reset();
    requestConnection_.reset();
    // Each device's activity is cancelled before the map releases it.
    for (auto& [key, device] : UPnP_Devices) device->cancelActivity();
    UPnP_Devices.clear();
}

void KZ_UPnP_Manager::delayedAutoStart()
{
    // The flag and the switch turn on at once, so samplerIsRunning reports true during the delay;
    // the timer does not repeat, so start runs once.
    upnpStatus_ = true;
    view_->setScanSwitch(true);
    autoStartTimer_ = services_.runLoop.scheduleTimer(kAutoStartDelay, false, [this] { start(); });
}

void KZ_UPnP_Manager::setSampleInterval(double seconds)
{
    // Devices made later get this value through their constructor in parseDiscoveryResponse.
    sampleIntervalInSeconds = seconds;
    for (const std::string& key : UPnP_DevicesToDisplayIP_Array)
        if (KZ_UPnP_Device* device = deviceForKey(key)) device->setSampleInterval(seconds);
}

void KZ_UPnP_Manager::cleanUp()
{
    // Only closes the socket; the object stays, so socketOpen still reports true and the guard in
    // udpSocketDidReceiveData does not apply.
    if (UDP_socket_) UDP_socket_->close();
}

void KZ_UPnP_Manager::scanButton(bool on)
{
    upnpStatus_ = on;
    if (on)
        start();
    else
        stop();
}

void KZ_UPnP_Manager::start()
{
    VANTOREL_ASSERT_MAIN_THREAD(services_.runLoop);
    UPnPDiscoveryTimer_.reset();
    services_.settings.setUPnPscanState(true);
    // Any earlier socket is closed and replaced, so repeated starts do not leave two sockets
    // listening.
    if (UDP_socket_) UDP_socket_->close();
    UDP_socket_.reset();
    UDP_socket_ = services_.socketFactory(
        [this](const std::vector<std::uint8_t>& data, const std::string&) { udpSocketDidReceiveData(data); });
    std::string error;
    // On failure no search is sent and no discovery timer is scheduled, although the scan state
    // was already saved as on and the socket object is kept.
    if (!UDP_socket_->bindToPort0(error)) {
        services_.dialogs.runModalAlert(
            {.messageText = "The UPnP port (1900) in use by another app.",
             .informativeText = "Quit the app using the UPnP port and restart Vantorel in order to perform UPnP "
                                "router monitoring.",
             .buttons = {}});
        return;
    }
    startNetworkDiscovery();
    // A changed routerDiscoveryInterval takes effect only at the next start, since the repeating
    // timer keeps the interval it was made with.
    UPnPDiscoveryTimer_ =
        services_.runLoop.scheduleTimer(routerDiscoveryInterval, true, [this] { startNetworkDiscovery(); });
}

void KZ_UPnP_Manager::stop()
{
    VANTOREL_ASSERT_MAIN_THREAD(services_.runLoop);
    autoStartTimer_.reset();
    UPnPDiscoveryTimer_.reset();
    if (UDP_socket_) UDP_socket_->close();
    UDP_socket_.reset();
    services_.settings.setUPnPscanState(false);
    userFacingDiscoveryLog_.clear();
    view_->showDiscoveryLog(userFacingDiscoveryLog_);
    while (!UPnP_DevicesToDisplayIP_Array.empty()) removeDevice(UPnP_DevicesToDisplayIP_Array.back());
    UPnP_Devices.clear();
    // Emptied so that after a restart each device's first status is reported again.
    reportedStatusKinds_.clear();
    reloadDeviceListDisplay();
}

void KZ_UPnP_Manager::startNetworkDiscovery()
{
    VANTOREL_ASSERT_MAIN_THREAD(services_.runLoop);
    bool dropped = false;
    // Counts down from size minus one to zero, so removing the current row leaves the rows still
    // to visit in place.
    for (std::size_t row = UPnP_DevicesToDisplayIP_Array.size(); row-- > 0;) {
        // A copy, because removeDevice erases the vector element this key would otherwise refer
        // to.
        const std::string key = UPnP_DevicesToDisplayIP_Array[row];
        KZ_UPnP_Device* device = deviceForKey(key);
        if (!device || device->anyResponseEverReceived) continue;
        // The count first rises at the pass after discovery, so with the limit 11 and the default
        // 120 s interval a silent gateway goes at the eleventh pass, about 1320 s after it was
        // found.
        if (++device->unresponsiveForDiscoveryCycles >= kUnresponsiveCyclesBeforeDrop) {
            removeDevice(key);
            dropped = true;
        }
    }
    if (UDP_socket_) {
        // Receiving is started before the search goes out, so early answers are read.
        UDP_socket_->beginReceiving();
        const std::string_view search = ssdpSearchText();
        UDP_socket_->sendData(std::vector<std::uint8_t>(search.begin(), search.end()), kSsdpGroup, kSsdpPort,
                              kSearchSendTimeout);
    }
    // The log is cleared on every pass, so it holds only the current cycle's events, with the drop
    // notice added after.
    userFacingDiscoveryLog_.clear();
    view_->showDiscoveryLog(userFacingDiscoveryLog_);
    if (dropped) {
        appendToDiscoveryLog("Cleared unresponsive devices\n");
        reloadDeviceListDisplay();
    }
}

void KZ_UPnP_Manager::udpSocketDidReceiveData(const std::vector<std::uint8_t>& data)
{
    VANTOREL_ASSERT_MAIN_THREAD(services_.runLoop);
    // Stray datagrams after a stop are not answers to any search of ours.
    if (!UDP_socket_) return;
    // The hex form is kept alongside the text for the survey report.
    parseDiscoveryResponse(std::string(data.begin(), data.end()), hexDescription(data));
}

void KZ_UPnP_Manager::parseDiscoveryResponse(const std::string& response, const std::string& hex)
{
    const std::optional<DiscoveryLocation> location = parseDiscoveryLocation(response);
    if (location) {
        const std::string key = location->deviceKey();
        if (!isA_NewUPnP_Device(key)) {
            // A known key only refreshes the table; its stored fields are not updated from the new
            // answer.
            reloadDeviceListDisplay();
        } else {
            auto device = std::make_unique<KZ_UPnP_Device>(*this, services_.http, services_.runLoop,
                                                           sampleIntervalInSeconds, routerTrackingScheme);
            device->upnpDebuggingDeviceDiscoveryResponse = response;
            device->upnpDebuggingDeviceDiscoveryResponseHEX = hex;
            device->ipAddress = location->address;
            device->port = location->port;
            device->ipPort = key;
            device->deviceDescriptionFileURLString = trimmed(location->location);
            // Reset before applyStoredProperties, so a stored custom name replaces it.
            device->name = "Unknown device";
            device->lastHeardFromDate = services_.runLoop.now();
            applyStoredProperties(*device);
            device->baseURL = key;
            device->routerResponsesDict[key + ": UPnP UDP Discovery Response"] = response;
            UPnP_Devices[key] = std::move(device);
            UPnP_DevicesToDisplayIP_Array.push_back(key);
            // The queue entry's baseURL is the device key; descriptionFinished looks it up again,
            // so a device removed while its fetch waits is skipped.
            devicesToGetDescriptionsOf_.push_back({key, location->location});
            appendToDiscoveryLog("Device Detected: " + key + "\n");
            reloadDeviceListDisplay();
        }
    }
    // Called after every datagram, even one that did not parse; it returns at once while a fetch
    // is underway or the queue is empty.
    getNextUPnPDescription();
}

bool KZ_UPnP_Manager::isA_NewUPnP_Device(const std::string& deviceKey) const
{
    return !UPnP_Devices.contains(deviceKey);
}

void KZ_UPnP_Manager::applyStoredProperties(KZ_UPnP_Device& device) const
{
    const pl::Dict& profiles = services_.host.userAssignedDevicePropertiesDict();
    const auto found = profiles.find(device.ipPort);
    // A device with no stored entry, or one that is not a dictionary, keeps its defaults.
    if (found == profiles.end() || !found->second.asDict()) return;
    const pl::Dict& stored = *found->second.asDict();
    // A field is copied only when stored as a string; a missing or non-string value leaves the
    // default.
    auto apply = [&stored](std::string_view field, std::string& target) {
        const auto value = stored.find(field);
        if (value != stored.end())
            if (const std::string* text = value->second.asString()) target = *text;
    };
    apply("deviceCustomName", device.name);
    UPnPRequestProfile& profile = device.profile;
    apply("UPnPDataInCommand", profile.UPnPDataInCommand);
    apply("UPnPDataOutCommand", profile.UPnPDataOutCommand);
    apply("UPnPDataInParseCommand", profile.UPnPDataInParseCommand);
    apply("UPnPDataOutParseCommand", profile.UPnPDataOutParseCommand);
    apply("UPnPService", profile.UPnPService);
    apply("SOAP1Text", profile.SOAP1Text);
    apply("SOAP3Text", profile.SOAP3Text);
    apply("SOAP5Text", profile.SOAP5Text);
    apply("SOAP7Text", profile.SOAP7Text);
    if (stored.contains("invertInOut")) device.invertInOut = pl::integerMember(stored, "invertInOut") != 0;
}

void KZ_UPnP_Manager::getNextUPnPDescription()
{
    // Only one description fetch runs at a time; this is called again from both completion
    // handlers to move the queue on.
    if (descriptionRequestUnderway_ || devicesToGetDescriptionsOf_.empty()) return;
    HttpRequest request;
    request.method = HttpMethod::Get;
    request.url = devicesToGetDescriptionsOf_.front().URL;
    request.timeout = kDescriptionTimeout;
    request.bypassCache = true;
    descriptionRequestUnderway_ = true;
    receivedDescriptionData_.clear();
    requestConnection_ = services_.http.start(
        std::move(request),
        HttpCallbacks{
            .didReceiveResponse = [this](const HttpResponse&) { receivedDescriptionData_.clear(); },
            .didReceiveData = [this](std::string_view data) { receivedDescriptionData_.append(data); },
            .didFinishLoading = [this] { descriptionFinished(); },
            .didFailWithError = [this](const std::string&) { descriptionFailed(); },
        });
}

void KZ_UPnP_Manager::descriptionFailed()
{
    requestConnection_.reset();
    receivedDescriptionData_.clear();
    descriptionRequestUnderway_ = false;
    // The queue head is dropped without touching its device, which gets no control URL and whose
    // polling is not started here.
    if (!devicesToGetDescriptionsOf_.empty()) devicesToGetDescriptionsOf_.pop_front();
    reloadDeviceListDisplay();
    getNextUPnPDescription();
}

void KZ_UPnP_Manager::descriptionFinished()
{
    requestConnection_.reset();
    descriptionRequestUnderway_ = false;
    // The buffer is cleared after the move because a moved-from string's contents are unspecified,
    // and the next fetch appends to it.
    const std::string text = std::move(receivedDescriptionData_);
    receivedDescriptionData_.clear();
    std::string baseURL;
    if (!devicesToGetDescriptionsOf_.empty()) {
        baseURL = devicesToGetDescriptionsOf_.front().baseURL;
        devicesToGetDescriptionsOf_.pop_front();
    }
    if (KZ_UPnP_Device* device = deviceForKey(baseURL)) readDescription(*device, text);
    getNextUPnPDescription();
}

void KZ_UPnP_Manager::readDescription(KZ_UPnP_Device& device, const std::string& text)
{
    const std::string& key = device.ipPort;
    device.routerResponsesDict[key + ": UPnP Description"] = "UPnP Description File For: " + device.name + "\n\n " + text;
    device.model = valueForTag("modelname", text).value_or(std::string());
    device.friendlyName = valueForTag("friendlyname", text).value_or(std::string());
    device.manufacturer = valueForTag("manufacturer", text).value_or(std::string());
    device.modelDescription = valueForTag("modeldescription", text).value_or(std::string());

    std::string customName;
    if (const auto stored = services_.host.userAssignedDevicePropertiesDict().find(key);
        stored != services_.host.userAssignedDevicePropertiesDict().end())
        if (const pl::Value* name = stored->second.find("deviceCustomName"))
            if (const std::string* textName = name->asString()) customName = *textName;
    // Name precedence: stored custom name, then the model name, otherwise the current name stays,
    // for example "Unknown device" when neither is set.
    if (!customName.empty())
        device.name = customName;
    else if (!device.model.empty())
        device.name = device.model;
    services_.host.setDeviceName(key, device.name);

    bool startPolling = true;
    // The control URL is read only between this URN and the next closing service tag, so another
    // service's controlURL is not picked up.
    const std::size_t urn = findNoCase(text, kWANCommonInterfaceConfigURN);
    if (urn != std::string::npos) {
        const std::size_t serviceEnd = findNoCase(text, "</service>", urn);
        if (serviceEnd == std::string::npos) {
            // A URN with no closing tag after it leaves polling unstarted; without the URN at all,
            // polling still starts with the support flag false.
            startPolling = false;
        } else {
            const std::string_view service = std::string_view(text).substr(urn, serviceEnd - urn);
            if (std::optional<std::string> control = valueForTag("controlurl", service)) {
                // A leading slash is removed, so "/ctl" becomes "ctl".
                if (control->starts_with('/')) control->erase(0, 1);
                device.WANControlURL = *control;
                device.UPnP_DataMonitoringSupportFound = true;
            } else {
                device.setUserVisibleStatusString("Data monitoring support not found");
            }
        }
    }
    // Logged whenever no control URL was found, including when the URN is absent.
    if (!device.UPnP_DataMonitoringSupportFound) appendToDiscoveryLog("WANCommonInterfaceConfig not found for: " + key + "\n");
    reloadDeviceListDisplay();
    if (startPolling) device.requestCurrentStats();
}

CollectedSampleSet KZ_UPnP_Manager::packageDevicesStatus()
{
    CollectedSampleSet package;
    for (const auto& [key, device] : UPnP_Devices) {
        // Gateways without a control URL are left out of every package.
        if (!device->UPnP_DataMonitoringSupportFound) continue;
        package[key] = CollectedSample{
            static_cast<std::uint64_t>(std::max<std::int64_t>(0, device->bytesInLastSampleNormalizedToTestInterval)),
            static_cast<std::uint64_t>(std::max<std::int64_t>(0, device->bytesOutLastSampleNormalizedToTestInterval)),
            key, device->name};
    }
    return package;
}

void KZ_UPnP_Manager::deviceForgetRequest(const std::string& key)
{
    // The key may belong to the device that goes.
    const std::string deviceKey = key;
    // An open property panel for this device is closed first, so no edit is saved for a device
    // that is gone.
    if (deviceBeingEdited_ == deviceKey) {
        view_->closePropertyPanel();
        deviceBeingEdited_.reset();
    }
    removeDevice(deviceKey);
    appendToDiscoveryLog("UPnP device dropped: " + deviceKey + "\n");
    reloadDeviceListDisplay();
}

// The key is taken by value, so the std::erase below cannot be handed a reference to an element of
// the vector it is erasing; an unknown key is tolerated.
void KZ_UPnP_Manager::removeDevice(std::string deviceKey)
{
    const auto found = UPnP_Devices.find(deviceKey);
    if (found != UPnP_Devices.end()) {
        found->second->cancelActivity();
        UPnP_Devices.erase(found);
    }
    std::erase(UPnP_DevicesToDisplayIP_Array, deviceKey);
    reportedStatusKinds_.erase(deviceKey);
}

void KZ_UPnP_Manager::deviceStatusChanged(const KZ_UPnP_Device& device)
{
    // With no listener nothing is recorded, so the first status after a listener is set is always
    // reported.
    if (!listener_) return;
    std::string kind = statusKind(device.userVisibleStatusString());
    std::string& reported = reportedStatusKinds_[device.ipPort];
    if (reported == kind) return;
    reported = std::move(kind);
    listener_->routerEventLogged("UPnP " + device.ipPort + " status: " + device.userVisibleStatusString());
}

void KZ_UPnP_Manager::appendToDiscoveryLog(const std::string& text)
{
    userFacingDiscoveryLog_ += text;
    view_->showDiscoveryLog(userFacingDiscoveryLog_);
    // The listener gets the text trimmed, without its trailing newline.
    if (listener_) listener_->routerEventLogged(trimmed(text));
}

KZ_UPnP_Device* KZ_UPnP_Manager::deviceForKey(const std::string& deviceKey) const
{
    const auto found = UPnP_Devices.find(deviceKey);
    return found == UPnP_Devices.end() ? nullptr : found->second.get();
}

KZ_UPnP_Device* KZ_UPnP_Manager::deviceForRow(std::size_t row) const
{
    // A row past the end gives nullptr instead of indexing out of range.
    return row < UPnP_DevicesToDisplayIP_Array.size() ? deviceForKey(UPnP_DevicesToDisplayIP_Array[row]) : nullptr;
}

std::optional<std::string> KZ_UPnP_Manager::revertDeviceToDefaultProfile(const std::string& deviceKey)
{
    KZ_UPnP_Device* device = deviceForKey(deviceKey);
    // An unknown key gives nullopt; otherwise the name is returned for the caller's message.
    if (!device) return std::nullopt;
    device->revertToDefaultProfile();
    return device->name;
}

}  // namespace vantorel
