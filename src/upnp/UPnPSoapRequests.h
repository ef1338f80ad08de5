#pragma once

#include <string>

#include "platform/HttpClient.h"

namespace vantorel {

// The per-device pieces of the standard counter requests (the user may change each).
struct UPnPRequestProfile {
    std::string UPnPDataInCommand = "GetTotalBytesReceived";
    std::string UPnPDataOutCommand = "GetTotalBytesSent";
    std::string UPnPDataInParseCommand = "NewTotalBytesReceived";
    std::string UPnPDataOutParseCommand = "NewTotalBytesSent";
    std::string UPnPService = "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1";
    std::string SOAP1Text = defaultSOAP1Text();
    std::string SOAP3Text = " xmlns:u=\"";
    std::string SOAP5Text = "\"></u:";
    std::string SOAP7Text = "></s:Body></s:Envelope>";

    // The envelope up to the action's element, which it opens ("<u:").
    static std::string defaultSOAP1Text();
};

inline constexpr const char* kSoapEncodingStyleURI = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char* kSoapEnvelopeURI = "http://schemas.xmlsoap.org/soap/envelope/";
// Seconds a counter request may take.
inline constexpr double kSoapRequestTimeout = 10.0;

// One action of the standard method ("GetTotalBytesReceived" at the WANCommonInterfaceConfig
// control URL), addressed to "http://<deviceKey>/<controlURL>".
HttpRequest standardCounterRequest(const UPnPRequestProfile& profile, const std::string& deviceKey,
                                   const std::string& controlURL, const std::string& command);

// The combined request of the second method: one "GetAddonInfos" at a fixed path, whose answer
// carries both totals.
HttpRequest addonInfosRequest(const std::string& deviceKey);

}  // namespace vantorel
