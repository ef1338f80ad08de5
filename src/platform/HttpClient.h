#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel {

enum class HttpMethod { Head, Get, Post };

const char* httpMethodName(HttpMethod method);

// Header fields in the order they were sent or received; names keep their spelling.
using HttpHeaderFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;  // http or https only; anything else fails
    HttpHeaderFields headers;
    std::string body;  // sent with POST
    // Empty: the client's own user agent.
    std::string userAgent;
    // Seconds from the start of the request to its failure, whatever the server or the name
    // resolver is doing (host lookups and redirects included); 0 or less: no limit.
    double timeout = 60.0;
    // Never answer from a local cache.
    bool bypassCache = false;
    // Redirects followed before the request fails; 0 hands the redirect response back as it is.
    int maxRedirects = 10;
};

struct HttpResponse {
    int statusCode = 0;
    HttpHeaderFields headerFields;
    std::string url;  // where the response came from, after redirects

    // The first field of that name, compared without regard to case; empty when absent.
    std::string headerField(std::string_view name) const;
};

// What a request tells its owner, always on the main thread. A request ends with exactly one of
// `didFinishLoading` and `didFailWithError`; nothing is called after that, nor after a cancel.
// Any callback may cancel or destroy the request's handle.
struct HttpCallbacks {
    std::function<void(const HttpResponse&)> didReceiveResponse;
    std::function<void(std::string_view data)> didReceiveData;
    std::function<void()> didFinishLoading;
    std::function<void(const std::string& error)> didFailWithError;
    // Optional: a redirect the client follows, to `url`, before anything of the next hop is
    // sent. Redirects handed back as responses (`maxRedirects` 0) do not come here.
    std::function<void(const std::string& url)> willRedirect = {};
};

// A request under way. Destroying the handle cancels the request.
class HttpRequestHandle {
public:
    virtual ~HttpRequestHandle() = default;
    // Stops the request; no callback runs afterwards. Harmless once the request has ended.
    virtual void cancel() = 0;
};

// The HTTP client. A response of any status is a completed request (a 404 finishes, it does not
// fail); failures are transport trouble: host not found, refused, reset, closed early,
// unreadable, too many redirects, timed out. Their texts say which, in plain words.
//
// Every request, and every redirect, looks its host name up afresh through the system resolver:
// no answer is kept by the client, so a name stops working the moment DNS stops answering it
// (whatever caching the system's own resolver does aside).
class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Never null; a request that cannot be made fails through its callback, on a later turn of
    // the run loop.
    virtual std::unique_ptr<HttpRequestHandle> start(HttpRequest request, HttpCallbacks callbacks) = 0;
};

}  // namespace vantorel
