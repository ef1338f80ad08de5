#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/HttpClient.h"

class QNetworkAccessManager;

namespace vantorel {

// HTTP over QNetworkAccessManager. Create and use it on the main thread: its callbacks arrive
// there. Requests still under way when the client goes are cancelled without callbacks.
// Host names are looked up by the client itself (HostLookup), never by Qt, and redirects are
// followed by the client; HTTP/2 and Qt's cookie handling are off, as Qt only sees addresses.
class QtHttpClient final : public HttpClient {
public:
    // `defaultUserAgent` goes out with every request that names none of its own.
    explicit QtHttpClient(std::string defaultUserAgent);
    ~QtHttpClient() override;
    QtHttpClient(const QtHttpClient&) = delete;
    QtHttpClient& operator=(const QtHttpClient&) = delete;

    std::unique_ptr<HttpRequestHandle> start(HttpRequest request, HttpCallbacks callbacks) override;

    struct Transfer;

private:
    std::string defaultUserAgent_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::vector<std::weak_ptr<Transfer>> transfers_;
};

// The client the program uses, with "Vantorel/<version>" as its user agent.
std::unique_ptr<HttpClient> makeHttpClient(const std::string& version);

}  // namespace vantorel
