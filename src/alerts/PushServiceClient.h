#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "alerts/AlertSettings.h"
#include "platform/HttpClient.h"

namespace vantorel {

// Posts push notifications to the push service's send interface ("/fcm/send" under the setting
// "pushServiceURL"), authorised by the server key of the setting "pushServiceServerKey". The
// settings are read at every request. Main thread.
class PushServiceClient {
public:
    static constexpr double kTimeoutSeconds = 30.0;
    // How a push ended: the status (0 when no response came) and, for transport trouble, why.
    using Completion = std::function<void(int statusCode, const std::string& error)>;

    PushServiceClient(HttpClient& http, const AlertSettings& settings);

    // Why pushes cannot be sent now (a setting missing, a URL that is not http or https, a key
    // with characters a key never holds); empty when they can. Never shows the key.
    std::string configurationProblem() const;

    // The request body: the template with the token, title and body as JSON strings.
    static std::string requestBody(std::string_view token, std::string_view title, std::string_view body);
    // Text as the inside of a JSON string (quotes, backslashes and control characters escaped).
    static std::string jsonEscaped(std::string_view text);
    // Whether a server key can go into the header as it is: letters, digits, "-", ":" and "_".
    static bool isUsableServerKey(std::string_view key);

    // Null when not configured (nothing is sent). Destroying the handle cancels the request.
    std::unique_ptr<HttpRequestHandle> send(std::string_view token, std::string_view title, std::string_view body,
                                            Completion done);

private:
    HttpClient& http_;
    const AlertSettings& settings_;
};

}  // namespace vantorel
