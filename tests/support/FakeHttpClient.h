#pragma once

#include <memory>
#include <vector>

#include "platform/HttpClient.h"

namespace vantorel::test {

// Records every request; the test answers or fails each one by hand. Callbacks run inside the
// answering call, as the main thread would run them.
class FakeHttpClient final : public HttpClient {
public:
    struct Exchange {
        HttpRequest request;
        HttpCallbacks callbacks;
        bool cancelled = false;
        bool ended = false;
        bool active() const { return !cancelled && !ended; }
    };

    std::unique_ptr<HttpRequestHandle> start(HttpRequest request, HttpCallbacks callbacks) override;

    std::size_t count() const { return exchanges_.size(); }
    const HttpRequest& request(std::size_t index) const { return exchanges_.at(index)->request; }
    const Exchange& exchange(std::size_t index) const { return *exchanges_.at(index); }
    // The newest request; the test must have seen one.
    const HttpRequest& last() const { return exchanges_.back()->request; }
    std::size_t lastIndex() const { return exchanges_.size() - 1; }
    // Requests neither ended nor cancelled: more than one means overlapping requests.
    std::size_t activeCount() const
    {
        std::size_t active = 0;
        for (const auto& exchange : exchanges_) active += exchange->active() ? 1 : 0;
        return active;
    }

    // Each of these does nothing for a request that was cancelled or has ended.
    // A redirect the client follows to `url`; the request stays under way.
    void redirect(std::size_t index, const std::string& url);
    void respond(std::size_t index, HttpResponse response);
    void sendData(std::size_t index, std::string_view data);
    void finish(std::size_t index);
    void fail(std::size_t index, const std::string& error);
    // Response, body (when not empty) and finish in one go.
    void complete(std::size_t index, int statusCode, std::string_view body = {}, HttpHeaderFields headers = {});

private:
    std::vector<std::shared_ptr<Exchange>> exchanges_;
};

}  // namespace vantorel::test
