#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/LivenessToken.h"
#include "platform/HttpClient.h"

namespace vantorel {

// One HTTP probe at a time through the platform's client: a HEAD or GET request that never comes
// from a cache and that any response answers. The first block of a body is enough to know the
// server answered, so a GET ends there unless the request asks for the whole body (a URL Monitor
// times the whole download). Used by whoever tests a server (the connection tester, URL
// Monitors).
//
// Main thread. Starting a probe while one is under way abandons the older one, and cancelling
// abandons the probe under way: an abandoned request is cancelled, and whatever its client still
// delivers is dropped. Destroying the probe cancels its request; no callback follows.
class HttpProbe {
public:
    static constexpr double kDefaultTimeoutSeconds = 3.0;

    struct Request {
        std::string url;
        HttpMethod method = HttpMethod::Head;
        // Empty: the client's own.
        std::string userAgent;
        double timeout = kDefaultTimeoutSeconds;
        // Read the body to its end instead of ending at its first block.
        bool wholeBody = false;
    };

    // How a probe ended.
    struct Outcome {
        // A response of any status came; otherwise the request failed.
        bool succeeded = false;
        int statusCode = 0;
        // The response's header text plus the body received (at most its first block unless the
        // request asked for the whole body).
        std::uint64_t byteCount = 0;
        // Why the request failed, in the client's words (it may be empty).
        std::string error;
        // The body received, without the header text.
        std::uint64_t bodyByteCount = 0;
    };

    struct Callbacks {
        // Optional: the response, before the probe ends.
        std::function<void(const HttpResponse&)> didReceiveResponse;
        std::function<void(const Outcome&)> didEnd;
        // Optional: each redirect the client follows, with where it leads, before its response.
        std::function<void(const std::string& url)> didRedirect = {};
        // Optional: the body bytes received so far, after each block that arrives.
        std::function<void(std::uint64_t bodyBytesSoFar)> didReceiveData = {};
    };

    // Without a client every probe is one that cannot be formed.
    explicit HttpProbe(HttpClient* client);
    ~HttpProbe();
    HttpProbe(const HttpProbe&) = delete;
    HttpProbe& operator=(const HttpProbe&) = delete;

    void setHttpClient(HttpClient* client) { client_ = client; }

    // Sends the request with "no-cache" headers. False, and nothing sent, when the request cannot
    // be formed: no client, or a URL the client cannot send as it is.
    bool start(Request request, Callbacks callbacks);
    // Abandons the probe under way, if any; its outcome never comes.
    void cancel();
    bool isUnderWay() const { return underWay_; }

    // Of the latest response; 0 from the start of a probe until its response.
    std::int64_t lastHTTPStatusCode() const { return lastHTTPStatusCode_; }
    // The length of the latest response's header fields as they travel ("Name: value\r\n" each).
    std::uint64_t httpHeaderSize() const { return httpHeaderSize_; }

    // No white space, control or non-ASCII characters, and none of those a URL may not carry
    // unescaped.
    static bool isWellFormedUrl(std::string_view url);

private:
    // The request's callbacks.
    void connectionWillRedirect(const std::string& url);
    void connectionDidReceiveResponse(const HttpResponse& response);
    void connectionDidReceiveData(std::string_view data);
    void connectionDidFinishLoading();
    void connectionDidFailWithError(const std::string& error);
    // Ends the probe under way and hands its outcome on.
    void end(Outcome outcome);

    HttpClient* client_ = nullptr;
    Callbacks callbacks_;
    bool underWay_ = false;
    bool wholeBody_ = false;
    // Callbacks of a request that is no longer the probe under way are dropped.
    std::uint64_t generation_ = 0;
    // Body bytes of the latest response.
    std::uint64_t bodyBytes_ = 0;
    std::int64_t lastHTTPStatusCode_ = 0;
    std::uint64_t httpHeaderSize_ = 0;
    std::unique_ptr<HttpRequestHandle> theConnection_;
    LivenessToken alive_;
};

}  // namespace vantorel
