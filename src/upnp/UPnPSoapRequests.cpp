/*
 * Builds the HTTP POST requests that ask a gateway for its byte counters over SOAP. The standard
 * request is put together from the user-editable pieces of a UPnPRequestProfile, while the add-on
 * request is fixed text. Both use the same timeout and skip the cache, so each poll reaches the
 * device.
 */
#include "upnp/UPnPSoapRequests.h"

namespace vantorel {

std::string UPnPRequestProfile::defaultSOAP1Text()
{
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope s:encodingStyle=\"") +
           kSoapEncodingStyleURI + "\" xmlns:s=\"" + kSoapEnvelopeURI + "\"><s:Body><u:";
}

HttpRequest standardCounterRequest(const UPnPRequestProfile& profile, const std::string& deviceKey,
                                   const std::string& controlURL, const std::string& command)
{
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = "http://" + deviceKey + "/" + controlURL;
    // The SOAP action header is the service and the command joined by "#", e.g.
    // "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1#GetTotalBytesSent".
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"SOAPACTION", profile.UPnPService + "#" + command}};
    // The command is written twice, once to open the element and once to close it. With the
    // defaults this gives "...<s:Body><u:GetTotalBytesReceived
    // xmlns:u=\"<service>\"></u:GetTotalBytesReceived></s:Body></s:Envelope>".
    request.body = profile.SOAP1Text + command + profile.SOAP3Text + profile.UPnPService + profile.SOAP5Text +
                   command + profile.SOAP7Text;
    request.timeout = kSoapRequestTimeout;
    request.bypassCache = true;
    return request;
}

HttpRequest addonInfosRequest(const std::string& deviceKey)
{
    HttpRequest request;
    request.method = HttpMethod::Post;
    // This request ignores the profile: its path, service and action are fixed, and only the host
    // and port come from the device key.
    request.url = "http://" + deviceKey + "/igdupnp/control/WANCommonIFC1";
    request.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                       {"SoapAction", "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1#GetAddonInfos"}};
    request.body = std::string("<?xml version=\"1.0\" encoding=\"utf-8\" ?><s:Envelope xmlns:s=\"") +
                   kSoapEnvelopeURI + "\" s:encodingStyle=\"" + kSoapEncodingStyleURI +
                   "\"><s:Body><u:GetAddonInfos "
                   "xmlns:u=\"urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1\" /></s:Body></s:Envelope>";
    request.timeout = kSoapRequestTimeout;
    request.bypassCache = true;
    return request;
}

}  // namespace vantorel
