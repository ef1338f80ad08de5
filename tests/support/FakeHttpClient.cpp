/*
 * Implements the scripted HTTP client. start records each request and its callbacks as a shared
 * Exchange and returns a handle that holds only a weak reference to it. The test then drives an
 * exchange by index through redirect, respond, sendData and finish or fail. Each of these reaches
 * the callbacks only while the exchange is neither cancelled nor ended.
 */
#include "support/FakeHttpClient.h"

namespace vantorel::test {

namespace {

class FakeHandle final : public HttpRequestHandle {
public:
    explicit FakeHandle(std::weak_ptr<FakeHttpClient::Exchange> exchange) : exchange_(std::move(exchange)) {}
    // Dropping the handle counts as cancelling, unless the exchange already ended.
    ~FakeHandle() override { cancel(); }
    void cancel() override
    {
        // The weak reference means a handle that outlives the client does nothing.
        if (auto exchange = exchange_.lock(); exchange && !exchange->ended) exchange->cancelled = true;
    }

private:
    std::weak_ptr<FakeHttpClient::Exchange> exchange_;
};

}  // namespace

std::unique_ptr<HttpRequestHandle> FakeHttpClient::start(HttpRequest request, HttpCallbacks callbacks)
{
    auto exchange = std::make_shared<Exchange>();
    exchange->request = std::move(request);
    exchange->callbacks = std::move(callbacks);
    exchanges_.push_back(exchange);
    return std::make_unique<FakeHandle>(exchange);
}

void FakeHttpClient::redirect(std::size_t index, const std::string& url)
{
    // at throws std::out_of_range for an unknown index. The shared_ptr copy keeps the exchange
    // alive even if a callback starts a new request and the vector reallocates.
    const auto exchange = exchanges_.at(index);
    if (exchange->active() && exchange->callbacks.willRedirect) exchange->callbacks.willRedirect(url);
}

void FakeHttpClient::respond(std::size_t index, HttpResponse response)
{
    const auto exchange = exchanges_.at(index);
    // An empty response URL falls back to the requested URL.
    if (response.url.empty()) response.url = exchange->request.url;
    if (exchange->active() && exchange->callbacks.didReceiveResponse) exchange->callbacks.didReceiveResponse(response);
}

void FakeHttpClient::sendData(std::size_t index, std::string_view data)
{
    const auto exchange = exchanges_.at(index);
    if (exchange->active() && exchange->callbacks.didReceiveData) exchange->callbacks.didReceiveData(data);
}

void FakeHttpClient::finish(std::size_t index)
{
    const auto exchange = exchanges_.at(index);
    if (!exchange->active()) return;
    // Marked ended before the callback runs, so a handle destroyed inside it does not flag the
    // exchange as cancelled; moving the callback out means it runs at most once.
    exchange->ended = true;
    if (auto finished = std::move(exchange->callbacks.didFinishLoading)) finished();
}

void FakeHttpClient::fail(std::size_t index, const std::string& error)
{
    const auto exchange = exchanges_.at(index);
    if (!exchange->active()) return;
    exchange->ended = true;
    if (auto failed = std::move(exchange->callbacks.didFailWithError)) failed(error);
}

void FakeHttpClient::complete(std::size_t index, int statusCode, std::string_view body, HttpHeaderFields headers)
{
    HttpResponse response;
    response.statusCode = statusCode;
    response.headerFields = std::move(headers);
    respond(index, std::move(response));
    // Each step checks active() again, so a response callback that cancels the request stops the
    // body and the finish.
    if (!body.empty()) sendData(index, body);
    finish(index);
}

}  // namespace vantorel::test
