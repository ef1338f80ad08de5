#include "connection/HttpProbe.h"

#include <algorithm>
#include <utility>

namespace vantorel {

namespace {

// The header block's length as it travels: "Name: value\r\n" per field.
std::uint64_t headerTextLength(const HttpHeaderFields& fields)
{
    std::uint64_t length = 0;
    for (const auto& [name, value] : fields) length += name.size() + 2 + value.size() + 2;
    return length;
}

}  // namespace

HttpProbe::HttpProbe(HttpClient* client) : client_(client) {}

HttpProbe::~HttpProbe()
{
    // Nothing the client still delivers may reach a probe being destroyed.
    alive_.invalidate();
}

bool HttpProbe::isWellFormedUrl(std::string_view url)
{
    // Regime files are edited by hand, and a bad line is a request that cannot be formed, not
    // something to repair.
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte >= 0x7f || std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos;
    });
}

bool HttpProbe::start(Request request, Callbacks callbacks)
{
    cancel();
    bodyBytes_ = 0;
    if (!client_ || !isWellFormedUrl(request.url)) return false;

    HttpRequest httpRequest;
    httpRequest.method = request.method;
    httpRequest.url = std::move(request.url);
    httpRequest.headers = {{"Cache-Control", "no-cache, no-store, must-revalidate"}, {"Expires", "0"}};
    httpRequest.userAgent = std::move(request.userAgent);
    httpRequest.timeout = request.timeout;
    httpRequest.bypassCache = true;

    lastHTTPStatusCode_ = 0;
    httpHeaderSize_ = 0;
    callbacks_ = std::move(callbacks);
    underWay_ = true;
    wholeBody_ = request.wholeBody;
    const std::uint64_t generation = ++generation_;
    auto current = [this, generation, life = alive_.observer()] {
        return life.ownerIsAlive() && underWay_ && generation == generation_;
    };
    HttpCallbacks clientCallbacks;
    clientCallbacks.didReceiveResponse = [this, current](const HttpResponse& response) {
        if (current()) connectionDidReceiveResponse(response);
    };
    clientCallbacks.didReceiveData = [this, current](std::string_view data) {
        if (current()) connectionDidReceiveData(data);
    };
    clientCallbacks.didFinishLoading = [this, current] {
        if (current()) connectionDidFinishLoading();
    };
    clientCallbacks.didFailWithError = [this, current](const std::string& error) {
        if (current()) connectionDidFailWithError(error);
    };
    clientCallbacks.willRedirect = [this, current](const std::string& url) {
        if (current()) connectionWillRedirect(url);
    };
    theConnection_ = client_->start(std::move(httpRequest), std::move(clientCallbacks));
    return true;
}

void HttpProbe::cancel()
{
    if (!underWay_) return;
    if (theConnection_) theConnection_->cancel();
    theConnection_.reset();
    bodyBytes_ = 0;
    callbacks_ = {};
    underWay_ = false;
}

void HttpProbe::connectionWillRedirect(const std::string& url)
{
    // A copy: the handler may cancel the probe, which drops the callbacks.
    if (auto handler = callbacks_.didRedirect) handler(url);
}

void HttpProbe::connectionDidReceiveResponse(const HttpResponse& response)
{
    bodyBytes_ = 0;
    httpHeaderSize_ = headerTextLength(response.headerFields);
    lastHTTPStatusCode_ = response.statusCode;
    // A copy: the handler may cancel the probe, which drops the callbacks.
    if (auto handler = callbacks_.didReceiveResponse) handler(response);
}

void HttpProbe::connectionDidReceiveData(std::string_view data)
{
    if (data.empty()) return;
    bodyBytes_ += data.size();
    if (wholeBody_) {
        if (auto handler = callbacks_.didReceiveData) handler(bodyBytes_);
        return;
    }
    // The first block of the body is enough: the server answered.
    if (theConnection_) theConnection_->cancel();
    connectionDidFinishLoading();
}

void HttpProbe::connectionDidFinishLoading()
{
    end(Outcome{true, static_cast<int>(lastHTTPStatusCode_), bodyBytes_ + httpHeaderSize_, {}, bodyBytes_});
}

void HttpProbe::connectionDidFailWithError(const std::string& error) { end(Outcome{false, 0, 0, error, 0}); }

void HttpProbe::end(Outcome outcome)
{
    theConnection_.reset();
    bodyBytes_ = 0;
    underWay_ = false;
    // Taken out first: the handler may start the next probe.
    auto didEnd = std::move(callbacks_.didEnd);
    callbacks_ = {};
    if (didEnd) didEnd(outcome);
}

}  // namespace vantorel
