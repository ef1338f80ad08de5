#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "alerts/AlertServerSettings.h"
#include "platform/HttpClient.h"
#include "platform/RunLoop.h"
#include "plist/Value.h"

namespace vantorel {

// How one alert server request ended.
struct AlertServerReply {
    // The result the caller relies on held: the e-mail was relayed, the key or the device list
    // came, the report was taken. Anything else (transport trouble, another reply, no server
    // configured) is a failure.
    bool succeeded = false;
    // When it failed: why, in one line (the client's own words for transport trouble).
    std::string error;
    // Of the response; 0 when none came.
    int statusCode = 0;
    // The response body as it came (UTF-8). The push key request's key is this text.
    std::string body;
    // The registered devices request: the records of the JSON array (at least "name" and "token"
    // where the server sends them).
    pl::Array devices;
};

using AlertServerCompletion = std::function<void(const AlertServerReply&)>;

// A request under way. Destroying it cancels the request; no completion follows.
class AlertServerRequest {
public:
    virtual ~AlertServerRequest() = default;
};

// The alert server's requests: the e-mail relay, the push key, the registered mobile devices and
// router profile reports. The server's base URL comes from the settings at every request, so a
// changed setting holds from the next request on; every request goes to that URL's scheme, host
// and port (and path, when it has one). Without a usable URL every request fails at once, with
// the reason, and nothing is sent.
//
// Main thread. Completions run on the main thread, never inside the call that started the
// request, exactly once unless the request is cancelled. The client may be destroyed while
// requests are under way; the HTTP client and the run loop must outlive them.
class AlertServerClient {
public:
    static constexpr double kTimeoutSeconds = 30.0;

    AlertServerClient(HttpClient& http, RunLoop& runLoop, const AlertServerSettings& settings);

    // Why requests cannot be sent now (no or an unusable base URL); empty when they can.
    std::string configurationProblem() const;

    // GET of one queued e-mail request, a target made by the functions of AlertServerRequests.h
    // ("/ufsm.php?r=..."). Relayed: the body contains "Mail Sent".
    std::unique_ptr<AlertServerRequest> sendEmailRequest(const std::string& target, AlertServerCompletion done);
    // POST "/pns/rfk.php". Succeeds with status 200 and a body, which is the push key.
    // `randomNumber` (0 to 999) goes into the body.
    std::unique_ptr<AlertServerRequest> requestPushKey(int randomNumber, AlertServerCompletion done);
    // POST "/pns/rdt.php" with the account's address. Succeeds with status 200 and a body that is a
    // JSON array of objects, which become `devices`.
    std::unique_ptr<AlertServerRequest> requestRegisteredDevices(const std::string& accountEmail,
                                                                 AlertServerCompletion done);
    // POST "/rrpt.php", a form. Sent: status 200 and the body exactly "Mail Sent.".
    std::unique_ptr<AlertServerRequest> sendRouterProfileReport(const std::string& report, const std::string& make,
                                                                const std::string& model,
                                                                const std::string& userEmail,
                                                                AlertServerCompletion done);

private:
    enum class Check { EmailRelayed, PushKey, DeviceList, ReportTaken };

    std::unique_ptr<AlertServerRequest> send(Check check, HttpMethod method, std::string_view target,
                                             std::string body, AlertServerCompletion done);

    HttpClient& http_;
    RunLoop& runLoop_;
    const AlertServerSettings& settings_;
};

}  // namespace vantorel
