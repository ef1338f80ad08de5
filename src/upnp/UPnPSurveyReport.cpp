/*
 * Runs the router survey for one selected device and sends the result.
 * initiateDeviceSurveyForSelectedTableDevice checks the selection and what the device has already
 * answered, then starts a UPnP_Surveyor on the device's description URL with the manager as its
 * delegate. When the walk ends, reviewDeviceSurvey puts the device's captured discovery and SOAP
 * exchanges before the surveyor's text. It keeps the result in compiledRouterInteractionReport_
 * and opens the review window. sendRouterProfile then sends that report with the make, model and
 * e-mail the user typed.
 */
#include "upnp/KZ_UPnP_Manager.h"

#include "alerts/RouterProfileReport.h"

namespace vantorel {

namespace {

// Flag 2 means the device answered and 1 means a request went out without an answer; any other
// value, 0 included, reads as no request made. For flag 1 and method 2: "An HTTP stats request was
// made to this device using Method 2 but no response was received."
std::string methodResponseText(std::int32_t flag, int method)
{
    const std::string name = "Method " + std::to_string(method);
    switch (flag) {
    case 2:
        return "This device DID respond to an HTTP stat request using " + name + "\n\n";
    case 1:
        return "An HTTP stats request was made to this device using " + name + " but no response was received.\n\n";
    default:
        return "No HTTP stats request was made to this device using " + name + ".\n\n";
    }
}

}  // namespace

void KZ_UPnP_Manager::initiateDeviceSurveyForSelectedTableDevice(const std::set<std::size_t>& selectedRows,
                                                                  bool force)
{
    // Anything but exactly one selected row that maps to a device only beeps.
    KZ_UPnP_Device* device = selectedRows.size() == 1 ? deviceForRow(*selectedRows.begin()) : nullptr;
    if (!device) {
        view_->beep();
        return;
    }
    // Without force, a device that has already sent non-zero traffic or answered with zeros is not
    // surveyed; the user gets an explanation instead.
    if (!force && device->anyNonZeroTrafficDataEverReceived) {
        services_.dialogs.runModalAlert({.messageText = "Router Monitoring in Progress",
                                         .informativeText = "This router is sending traffic data correctly.",
                                         .buttons = {}});
        return;
    }
    if (!force && device->anyResponseEverReceived) {
        services_.dialogs.runModalAlert(
            {.messageText = "UPnP not fully implemented",
             .informativeText =
                 "This router is responding to UPnP traffic statistic requests correctly, but is sending zeros "
                 "instead of actual traffic numbers.  This router's firmware has not fully implemented these "
                 "commands according to the UPnP standard.  No support for this router can be added to "
                 "Vantorel.",
             .buttons = {}});
        return;
    }
    // The key is kept rather than the device, so the review looks the device up again; if it is
    // gone, the report holds only the surveyor's text.
    surveyedDevice_ = device->ipPort;
    // A new surveyor replaces any earlier one held here.
    temporaryUPnP_Surveyor_ = std::make_unique<UPnP_Surveyor>(services_.http, *this);
    // A failed fetch ends the walk without calling reviewDeviceSurvey, so no review window appears
    // for it.
    temporaryUPnP_Surveyor_->getProfileFromLocationURL(device->deviceDescriptionFileURLString);
}

void KZ_UPnP_Manager::reviewDeviceSurvey(const std::string& surveyText)
{
    const KZ_UPnP_Device* device = surveyedDevice_ ? deviceForKey(*surveyedDevice_) : nullptr;
    std::string report;
    if (device) {
        if (!device->upnpDebuggingDeviceDiscoveryResponse.empty())
            report += "UPnP Discovery Response:\n\n" + device->upnpDebuggingDeviceDiscoveryResponse + "\n";
        if (!device->upnpDebuggingDeviceDiscoveryResponseHEX.empty())
            report += "UPnP Discovery Response Hex:\n\n" + device->upnpDebuggingDeviceDiscoveryResponseHEX + "\n\n";
        report += methodResponseText(device->upnpDebuggingDeviceEverRespondedToStatRequestOnMethod1, 1);
        report += methodResponseText(device->upnpDebuggingDeviceEverRespondedToStatRequestOnMethod2, 2);
        // Each capture is optional and only those present are added, in the order method 1 URL,
        // body and answer, then the same for method 2.
        const std::pair<const char*, const std::optional<std::string>*> captures[] = {
            {"Constructed URL for SOAP Command Method 1:\n", &device->soapDebuggingRequestURLMethod1},
            {"Constructed SOAP Request Body Method 1:\n", &device->soapDebuggingBodyMethod1},
            {"SOAP Request UPnP Response Method 1:\n", &device->soapDebuggingUpnpResponseMethod1},
            {"Constructed URL for SOAP Command Method 2:\n", &device->soapDebuggingRequestURLMethod2},
            {"Constructed SOAP Request Body Method 2:\n", &device->soapDebuggingBodyMethod2},
            {"SOAP Request UPnP Response Method 2:\n", &device->soapDebuggingUpnpResponseMethod2},
        };
        for (const auto& [heading, capture] : captures)
            if (*capture) report += heading + **capture + "\n\n";
    }
    // The surveyor's documents always come last, after whatever device captures were found.
    report += surveyText;
    compiledRouterInteractionReport_ = std::move(report);
    view_->showSurveyReview(compiledRouterInteractionReport_);
}

void KZ_UPnP_Manager::sendRouterProfile(const std::string& make, const std::string& model,
                                        const std::string& userEmail)
{
    view_->closeSurveyReview();
    // The review window is closed either way, but with no compiled report nothing is sent.
    if (compiledRouterInteractionReport_.empty()) return;
    // The returned request is kept in reportRequest_ while the report is being sent.
    reportRequest_ = sendRouterProfileReportAndTell(alertServer_, services_.dialogs, services_.supportAddress,
                                                    compiledRouterInteractionReport_, make, model, userEmail);
}

}  // namespace vantorel
