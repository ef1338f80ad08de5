/*
 * Sends requests to the alert server through an injected HTTP client. Each public request supplies
 * a target and body, and send joins the settings' server URL with that target. The response status
 * and body collect in an Exchange shared by the callbacks. When loading finishes, the body is
 * judged by the rule for that kind of request, and the completion gets the reply at most once. The
 * returned handle shares a live flag with the exchange, and destroying it cancels the request and
 * silences the completion. Requests start on the main thread.
 */
#include "alerts/AlertServerClient.h"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "alerts/AlertServerRequests.h"
#include "base/LogText.h"
#include "base/MainThreadCheck.h"

namespace vantorel {

namespace {

// JSON null has no property-list form: null members are left out, null elements become "".
std::optional<pl::Value> plistValue(const nlohmann::json& json)
{
    // Integers keep their signedness. Any JSON kind not listed, such as the discarded value of a
    // failed parse or binary, has no value.
    switch (json.type()) {
    case nlohmann::json::value_t::null: return std::nullopt;
    case nlohmann::json::value_t::boolean: return pl::Value(json.get<bool>());
    case nlohmann::json::value_t::number_integer: return pl::Value(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return pl::Value(json.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return pl::Value(json.get<double>());
    case nlohmann::json::value_t::string: return pl::Value(json.get<std::string>());
    case nlohmann::json::value_t::array: {
        pl::Array array;
        // A null array element becomes "" so element positions stay the same; a null object member
        // is dropped below.
        for (const auto& element : json) array.push_back(plistValue(element).value_or(pl::Value("")));
        return pl::Value(std::move(array));
    }
    case nlohmann::json::value_t::object: {
        pl::Dict dict;
        for (const auto& [key, member] : json.items())
            if (auto value = plistValue(member)) dict.emplace(key, std::move(*value));
        return pl::Value(std::move(dict));
    }
    default: return std::nullopt;
    }
}

// The device list: a JSON array of records. None when the body is anything else.
std::optional<pl::Array> registeredDevices(const std::string& body)
{
    // Parsing without exceptions gives a discarded value on bad input, which is_array rejects, so
    // a malformed body yields no list. "[]" yields an empty list.
    const nlohmann::json json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) return std::nullopt;
    pl::Array devices;
    for (const auto& element : json) {
        // One non-object element rejects the whole list. An object always converts to a
        // dictionary, so the dereference has a value.
        if (!element.is_object()) return std::nullopt;
        devices.push_back(*plistValue(element));
    }
    return devices;
}

// One line of a reply body for an error text.
std::string bodyExcerpt(const std::string& body)
{
    constexpr std::size_t kLimit = 80;
    // Keeps only the first 80 characters, with line breaks folded; a 100-character body gives
    // those 80 plus "...".
    std::string excerpt = foldLineBreaks(body.substr(0, kLimit));
    if (body.size() > kLimit) excerpt += "...";
    return excerpt.empty() ? "an empty body" : "\"" + excerpt + "\"";
}

class PendingRequest final : public AlertServerRequest {
public:
    // The completion runs only while this handle exists.
    std::shared_ptr<bool> live = std::make_shared<bool>(true);
    std::unique_ptr<HttpRequestHandle> http;

    ~PendingRequest() override
    {
        *live = false;
        // live goes false before the cancel, so the completion stays silent even if a callback
        // still arrives.
        if (http) http->cancel();
    }
};

// What one request collects until it ends.
struct Exchange {
    AlertServerReply reply;
    AlertServerCompletion done;
    std::shared_ptr<bool> live;

    void end()
    {
        // Runs at most once: the first end lowers the shared flag, so a later callback, or one
        // after the handle was destroyed, returns here.
        if (!*live) return;
        *live = false;
        // Taken out first: the completion may destroy the handle, and with it nothing here.
        auto completion = std::move(done);
        if (completion) completion(reply);
    }
};

}  // namespace

AlertServerClient::AlertServerClient(HttpClient& http, RunLoop& runLoop, const AlertServerSettings& settings)
    : http_(http), runLoop_(runLoop), settings_(settings)
{
}

std::string AlertServerClient::configurationProblem() const
{
    return parseAlertServerURL(settings_.alertServerURL()).error;
}

std::unique_ptr<AlertServerRequest> AlertServerClient::sendEmailRequest(const std::string& target,
                                                                        AlertServerCompletion done)
{
    if (!isEmailTarget(target)) {
        auto pending = std::make_unique<PendingRequest>();
        // A target that is not an e-mail request is never sent, but its error still arrives on a
        // later run-loop turn. The lambda holds its own target and the live flag, not the handle.
        runLoop_.post([live = pending->live, done = std::move(done), target] {
            AlertServerReply reply;
            reply.error = "Not an e-mail request of the alert server: \"" + foldLineBreaks(target) + "\".";
            if (*live && done) done(reply);
        });
        return pending;
    }
    return send(Check::EmailRelayed, HttpMethod::Get, target, {}, std::move(done));
}

std::unique_ptr<AlertServerRequest> AlertServerClient::requestPushKey(int randomNumber, AlertServerCompletion done)
{
    return send(Check::PushKey, HttpMethod::Post, "/pns/rfk.php", pushKeyRequestBody(randomNumber), std::move(done));
}

std::unique_ptr<AlertServerRequest> AlertServerClient::requestRegisteredDevices(const std::string& accountEmail,
                                                                                AlertServerCompletion done)
{
    return send(Check::DeviceList, HttpMethod::Post, "/pns/rdt.php", registeredDevicesRequestBody(accountEmail),
                std::move(done));
}

std::unique_ptr<AlertServerRequest> AlertServerClient::sendRouterProfileReport(const std::string& report,
                                                                               const std::string& make,
                                                                               const std::string& model,
                                                                               const std::string& userEmail,
                                                                               AlertServerCompletion done)
{
    return send(Check::ReportTaken, HttpMethod::Post, "/rrpt.php",
                routerProfileReportBody(report, make, model, userEmail), std::move(done));
}

std::unique_ptr<AlertServerRequest> AlertServerClient::send(Check check, HttpMethod method, std::string_view target,
                                                            std::string body, AlertServerCompletion done)
{
    VANTOREL_ASSERT_MAIN_THREAD(runLoop_);
    auto pending = std::make_unique<PendingRequest>();
    // Every callback holds this exchange, so it lives as long as the HTTP client keeps any of
    // them, whatever happens to the handle.
    auto exchange = std::make_shared<Exchange>();
    exchange->done = std::move(done);
    exchange->live = pending->live;

    const AlertServerBaseResult base = parseAlertServerURL(settings_.alertServerURL());
    if (!base.base) {
        // Nothing is sent; the caller hears of it on a later turn, like any other failure.
        exchange->reply.error = base.error;
        runLoop_.post([exchange] { exchange->end(); });
        return pending;
    }

    HttpRequest request;
    request.method = method;
    // The target is appended as is; for an e-mail request it is the caller's whole target string.
    request.url = base.base->url + std::string(target);
    request.timeout = kTimeoutSeconds;
    request.bypassCache = true;
    if (method == HttpMethod::Post) {
        // The push key body is a fixed text, not a form; the others are forms of escaped values.
        request.headers.emplace_back("Content-Type", check == Check::PushKey
                                                         ? "text/plain; charset=utf-8"
                                                         : "application/x-www-form-urlencoded; charset=utf-8");
        // The length is the body's byte count, taken before the body is moved into the request.
        request.headers.emplace_back("Content-Length", std::to_string(body.size()));
        request.body = std::move(body);
    }

    HttpCallbacks callbacks;
    callbacks.didReceiveResponse = [exchange](const HttpResponse& response) {
        exchange->reply.statusCode = response.statusCode;
        // A new response starts the body over, so data from an earlier response does not precede
        // the final one.
        exchange->reply.body.clear();
    };
    callbacks.didReceiveData = [exchange](std::string_view data) { exchange->reply.body.append(data); };
    callbacks.didFinishLoading = [exchange, check] {
        AlertServerReply& reply = exchange->reply;
        const std::string status = "status " + std::to_string(reply.statusCode);
        switch (check) {
        case Check::EmailRelayed:
            // Only the text "Mail Sent" somewhere in the body counts; the status code is not
            // checked for this kind.
            reply.succeeded = reply.body.find("Mail Sent") != std::string::npos;
            if (!reply.succeeded)
                reply.error = "The alert server did not relay the e-mail (" + status + ", " + bodyExcerpt(reply.body) +
                              ").";
            break;
        case Check::PushKey:
            // Any non-empty body with status 200 is taken as the key.
            reply.succeeded = reply.statusCode == 200 && !reply.body.empty();
            if (!reply.succeeded)
                reply.error = "The alert server sent no push key (" + status + ", " + bodyExcerpt(reply.body) + ").";
            break;
        case Check::DeviceList:
            // The body is parsed only after status 200. Any other status, or a body that is not an
            // array of objects, gives the error.
            if (auto devices = reply.statusCode == 200 ? registeredDevices(reply.body) : std::nullopt) {
                reply.succeeded = true;
                reply.devices = std::move(*devices);
            } else {
                reply.error = "The alert server sent no device list (" + status + ", " + bodyExcerpt(reply.body) +
                              ").";
            }
            break;
        case Check::ReportTaken:
            // Needs status 200 and a body of exactly "Mail Sent.", so a trailing newline fails it.
            reply.succeeded = reply.statusCode == 200 && reply.body == "Mail Sent.";
            if (!reply.succeeded)
                reply.error = "The alert server did not take the report (" + status + ", " + bodyExcerpt(reply.body) +
                              ").";
            break;
        }
        exchange->end();
    };
    callbacks.didFailWithError = [exchange](const std::string& error) {
        // Status 0 and an empty body mark a reply that never arrived, and an empty error text
        // becomes "unknown error".
        exchange->reply.statusCode = 0;
        exchange->reply.body.clear();
        exchange->reply.error =
            "The alert server could not be reached: " + (error.empty() ? std::string("unknown error") : error);
        exchange->end();
    };
    // The HTTP handle is kept in the returned object, so destroying that object cancels the
    // request.
    pending->http = http_.start(std::move(request), std::move(callbacks));
    return pending;
}

}  // namespace vantorel
