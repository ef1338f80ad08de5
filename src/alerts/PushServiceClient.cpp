/*
 * Builds and posts push notification requests. configurationProblem checks the URL and key
 * settings on each call, and send returns null when any check fails; otherwise it posts a JSON
 * body built by requestBody from jsonEscaped fields. The caller's completion sits in a shared
 * Outcome, which records the response status and reports it once, when loading finishes or fails.
 */
#include "alerts/PushServiceClient.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace vantorel {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Why a base URL is unusable; empty when it is usable.
std::string urlProblem(std::string_view url)
{
    if (!startsWithIgnoringCase(url, "http://") && !startsWithIgnoringCase(url, "https://"))
        return "The push service URL (the setting \"pushServiceURL\") does not begin with \"http://\" or \"https://\".";
    // "/fcm/send" is appended to this base, so a '?' or '#' would push that path into a query or
    // fragment; spaces, control bytes and non-ASCII bytes are refused as well.
    if (std::any_of(url.begin(), url.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte >= 0x7f || c == '?' || c == '#';
        }))
        return "The push service URL (the setting \"pushServiceURL\") holds characters a base URL cannot carry.";
    return {};
}

}  // namespace

PushServiceClient::PushServiceClient(HttpClient& http, const AlertSettings& settings) : http_(http), settings_(settings)
{
}

std::string PushServiceClient::configurationProblem() const
{
    const std::string url = settings_.pushServiceURL();
    const std::string key = settings_.pushServiceServerKey();
    // The checks run in order (URL empty, URL form, key empty, key characters), and only the first
    // problem found is returned.
    if (url.empty()) return "The push service is not configured (the setting \"pushServiceURL\" is empty).";
    if (std::string problem = urlProblem(url); !problem.empty()) return problem;
    if (key.empty()) return "The push service is not configured (the setting \"pushServiceServerKey\" is empty).";
    // The key goes into a header line: anything else could add header lines of its own.
    if (!isUsableServerKey(key))
        return "The push service key (the setting \"pushServiceServerKey\") holds characters other than letters, "
               "digits, \"-\", \":\" and \"_\".";
    return {};
}

bool PushServiceClient::isUsableServerKey(std::string_view key)
{
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // The byte < 0x80 test keeps std::isalnum from accepting locale letters above ASCII.
        return (byte < 0x80 && std::isalnum(byte)) || c == '-' || c == ':' || c == '_';
    });
}

std::string PushServiceClient::jsonEscaped(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': escaped += "\\\""; break;
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        default:
            if (byte < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", byte);
                escaped += code;
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

std::string PushServiceClient::requestBody(std::string_view token, std::string_view title, std::string_view body)
{
    // Only the token, title and body vary; every other part of the body is fixed text.
    return "{\"to\" : \"" + jsonEscaped(token) + "\", \"notification\" : {\"title\" : \"" + jsonEscaped(title) +
           "\", \"body\" : \"" + jsonEscaped(body) +
           "\",\"sound\":\"default\"}, \"data\" : {\"user\" : \"test_id\"},\"apns\":{\"headers\":{\"apns-priority\":"
           "\"10\"},\"badge\":\"1\"}}";
}

std::unique_ptr<HttpRequestHandle> PushServiceClient::send(std::string_view token, std::string_view title,
                                                           std::string_view body, Completion done)
{
    // Checked again here, so a null return always means no request was started.
    if (!configurationProblem().empty()) return nullptr;
    std::string base = settings_.pushServiceURL();
    while (base.ends_with('/')) base.pop_back();

    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = base + "/fcm/send";
    request.timeout = kTimeoutSeconds;
    request.bypassCache = true;
    request.body = requestBody(token, title, body);
    request.headers.emplace_back("Content-Type", "application/json");
    request.headers.emplace_back("Authorization", "key=" + settings_.pushServiceServerKey());

    // end() takes the completion out with std::exchange, so it runs at most once even if both
    // finish and failure arrive. The callbacks' shared pointers keep the Outcome alive for as long
    // as the request lives.
    struct Outcome {
        int status = 0;
        Completion done;
        void end(const std::string& error)
        {
            if (auto completion = std::exchange(done, {})) completion(status, error);
        }
    };
    auto outcome = std::make_shared<Outcome>();
    outcome->done = std::move(done);
    HttpCallbacks callbacks;
    callbacks.didReceiveResponse = [outcome](const HttpResponse& response) { outcome->status = response.statusCode; };
    callbacks.didReceiveData = [](std::string_view) {};
    callbacks.didFinishLoading = [outcome] { outcome->end({}); };
    callbacks.didFailWithError = [outcome](const std::string& error) {
        // A failure reports status 0 even after a response arrived, and an empty error text is
        // reported as "unknown error".
        outcome->status = 0;
        outcome->end(error.empty() ? "unknown error" : error);
    };
    return http_.start(std::move(request), std::move(callbacks));
}

}  // namespace vantorel
