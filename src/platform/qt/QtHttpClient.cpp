#include "platform/qt/QtHttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "platform/HostLookup.h"

namespace vantorel {

namespace {

int timeoutMilliseconds(double seconds)
{
    const double ms = std::ceil(seconds * 1000.0);
    return ms > 2'000'000'000.0 ? 2'000'000'000 : static_cast<int>(ms);
}

// Errors where no complete HTTP response arrived. Other errors are Qt's names for HTTP statuses
// (404 is ContentNotFoundError), and a response of any status is a completed request.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure;
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isHttpScheme(const QUrl& url) { return url.scheme() == "http" || url.scheme() == "https"; }

std::string toStd(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The host as it goes to the resolver and into the Host header: international names in their
// ASCII form.
std::string asciiHost(const QUrl& url) { return url.host(QUrl::FullyEncoded).toStdString(); }

}  // namespace

// One request's state, shared by its handle and the reply's signal connections so that a
// callback may destroy the handle while the connection that called it is still running.
//
// Qt never sees a host name: each hop (the request, then every redirect) looks its host up with
// the system resolver and hands Qt a URL with the address and the name in the Host header. Qt's
// own lookups would answer from a cache that keeps every name for a minute, whatever its TTL, so
// a probe would go on reaching a server after DNS had stopped answering; and they are not
// bounded by the request's time-out. Redirects are followed here for the same reason.
struct QtHttpClient::Transfer {
    HttpCallbacks callbacks;
    QNetworkAccessManager* manager = nullptr;  // valid until the transfer ends
    std::string defaultUserAgent;
    HttpRequest request;  // method and body change when a redirect says so
    QUrl url;  // the current hop's URL, with its host name
    int redirectsLeft = 0;

    std::weak_ptr<Transfer> self;  // for what the transfer hands out: connections, the lookup
    std::unique_ptr<HostLookup> lookup;  // the current hop's, while it runs
    std::uint64_t hop = 0;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QTimer> timeout;
    std::vector<QMetaObject::Connection> connections;
    bool responseDelivered = false;
    bool ended = false;

    // Detaches from the reply and the lookup and stops them; afterwards no callback can run.
    void end()
    {
        if (ended) return;
        ended = true;
        lookup.reset();
        if (timeout) timeout->stop();
        dropReply();
    }

    void dropReply()
    {
        for (auto& connection : connections) QObject::disconnect(connection);
        connections.clear();
        if (reply) {
            // abort() on a running reply emits finished() to the manager; ours are disconnected.
            if (reply->isRunning()) reply->abort();
            reply->deleteLater();
            reply.clear();
        }
    }

    void fail(const std::string& error)
    {
        if (ended) return;
        auto failed = std::move(callbacks.didFailWithError);
        end();
        if (failed) failed(error);
    }

    void finish()
    {
        if (ended) return;
        auto finished = std::move(callbacks.didFinishLoading);
        end();
        if (finished) finished();
    }

    // Fails on a later turn of the run loop, for requests that end before anything was sent.
    void failLater(std::string error)
    {
        QMetaObject::invokeMethod(
            manager,
            [weak = self, error = std::move(error)] {
                if (auto locked = weak.lock()) locked->fail(error);
            },
            Qt::QueuedConnection);
    }

    void timedOut()
    {
        if (lookup)
            fail("The request timed out while looking up " + asciiHost(url) + ".");
        else
            fail("The request timed out.");
    }

    // --- One hop: look the host up, then send ---------------------------------------------------

    void startHop()
    {
        const std::string host = asciiHost(url);
        if (host.empty()) {
            failLater("The URL names no host");
            return;
        }
        if (auto address = numericHostAddress(host)) {
            send(*address, false);
            return;
        }
        // The answer comes on a pool thread; it is posted to the manager's (the main) thread. The
        // manager outlives the lookup: the lookup is given up before the client goes.
        const std::uint64_t thisHop = ++hop;
        lookup = HostLookup::start(host, [weak = self, thisHop, context = manager](HostLookupResult result) {
            QMetaObject::invokeMethod(
                context,
                [weak, thisHop, result = std::move(result)]() mutable {
                    if (auto locked = weak.lock()) locked->lookedUp(thisHop, std::move(result));
                },
                Qt::QueuedConnection);
        });
    }

    void lookedUp(std::uint64_t whichHop, HostLookupResult result)
    {
        if (ended || whichHop != hop || !lookup) return;
        lookup.reset();
        if (result.addresses.empty()) {
            fail("Host " + asciiHost(url) + " not found (" + result.error + ")");
            return;
        }
        // The resolver's order puts the addresses this machine cannot reach last.
        send(result.addresses.front(), true);
    }

    void send(const HostAddress& address, bool byName)
    {
        QUrl wire = url;
        wire.setHost(QString::fromStdString(address.numeric));
        QNetworkRequest qtRequest(wire);
        bool hostGiven = false;
        for (const auto& [name, value] : request.headers) {
            qtRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
            hostGiven = hostGiven || QByteArray::fromStdString(name).compare("Host", Qt::CaseInsensitive) == 0;
        }
        if (byName && !hostGiven) {
            std::string hostHeader = asciiHost(url);
            if (url.port() != -1) hostHeader += ":" + std::to_string(url.port());
            qtRequest.setRawHeader("Host", QByteArray::fromStdString(hostHeader));
        }
        // TLS checks the certificate against the name, and sends it as the server name.
        if (byName) qtRequest.setPeerVerifyName(url.host());
        const std::string& userAgent = request.userAgent.empty() ? defaultUserAgent : request.userAgent;
        qtRequest.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(userAgent));
        if (request.bypassCache) {
            qtRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
            qtRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        }
        qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // HTTP/2 would name the address, not the host, as the request's authority.
        qtRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        // Qt would file cookies under the address, where other sites on that server would get them.
        qtRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        qtRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

        QNetworkReply* sent = nullptr;
        switch (request.method) {
        case HttpMethod::Head: sent = manager->head(qtRequest); break;
        case HttpMethod::Get: sent = manager->get(qtRequest); break;
        case HttpMethod::Post: sent = manager->post(qtRequest, QByteArray::fromStdString(request.body)); break;
        }
        reply = sent;
        // The connections hold the transfer, so a callback that destroys the handle does not free
        // the state it is running in; Qt keeps a running connection's function alive until it returns.
        auto held = self.lock();
        connections.push_back(QObject::connect(sent, &QNetworkReply::readyRead, [held] { held->readyRead(); }));
        connections.push_back(QObject::connect(sent, &QNetworkReply::finished, [held] { held->finished(); }));
    }

    // --- The reply ------------------------------------------------------------------------------

    // The next URL when this reply is a redirect to follow; an empty URL when it is an answer.
    QUrl redirectTarget() const
    {
        if (!reply || request.maxRedirects <= 0) return {};
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        if (!isRedirectStatus(status) || location.isEmpty()) return {};
        return url.resolved(QUrl::fromEncoded(location));
    }

    void followRedirect(const QUrl& next)
    {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (redirectsLeft <= 0) {
            fail("Too many redirects");
            return;
        }
        if (!next.isValid() || !isHttpScheme(next)) {
            fail("Redirect to an unsupported URL: " + next.toString().toStdString());
            return;
        }
        if (url.scheme() == "https" && next.scheme() == "http") {
            fail("Redirect from https to http refused: " + next.toString().toStdString());
            return;
        }
        --redirectsLeft;
        // As browsers do: a 303, and a 301 or 302 after a POST, fetch the new place with GET.
        if (status == 303 || ((status == 301 || status == 302) && request.method == HttpMethod::Post)) {
            if (request.method != HttpMethod::Head) request.method = HttpMethod::Get;
            request.body.clear();
        }
        dropReply();
        url = next;
        if (auto redirected = callbacks.willRedirect) {
            // The owner may cancel here; then no hop follows.
            redirected(url.toString().toStdString());
            if (ended) return;
        }
        startHop();
    }

    void deliverResponse()
    {
        if (responseDelivered || ended || !reply) return;
        responseDelivered = true;
        HttpResponse response;
        response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            response.headerFields.emplace_back(toStd(name), toStd(value));
        response.url = url.toString().toStdString();
        if (callbacks.didReceiveResponse) callbacks.didReceiveResponse(response);
    }

    void deliverData()
    {
        if (ended || !reply || reply->bytesAvailable() <= 0) return;
        const QByteArray data = reply->readAll();
        if (callbacks.didReceiveData)
            callbacks.didReceiveData(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    }

    void readyRead()
    {
        if (ended || !reply) return;
        if (!redirectTarget().isEmpty()) {
            reply->readAll();  // a redirect's body is nobody's answer
            return;
        }
        deliverResponse();
        deliverData();
    }

    void finished()
    {
        if (ended || !reply) return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        if (error != QNetworkReply::NoError && (!status.isValid() || isTransportError(error))) {
            // A response whose body was cut off still fails: the owner must not take half a
            // body for a whole one.
            fail(reply->errorString().toStdString());
            return;
        }
        if (const QUrl next = redirectTarget(); !next.isEmpty()) {
            followRedirect(next);
            return;
        }
        deliverResponse();
        deliverData();
        finish();
    }
};

namespace {

class QtHttpRequestHandle final : public HttpRequestHandle {
public:
    explicit QtHttpRequestHandle(std::shared_ptr<QtHttpClient::Transfer> transfer) : transfer_(std::move(transfer)) {}
    ~QtHttpRequestHandle() override { cancel(); }
    void cancel() override { transfer_->end(); }

private:
    std::shared_ptr<QtHttpClient::Transfer> transfer_;
};

}  // namespace

QtHttpClient::QtHttpClient(std::string defaultUserAgent)
    : defaultUserAgent_(std::move(defaultUserAgent)), manager_(std::make_unique<QNetworkAccessManager>())
{
    // Probes must meet the network, never a stored answer.
    manager_->setCache(nullptr);
}

QtHttpClient::~QtHttpClient()
{
    // Before the manager goes: a lookup still running posts its answer to it.
    for (auto& weak : transfers_)
        if (auto transfer = weak.lock()) transfer->end();
}

std::unique_ptr<HttpRequestHandle> QtHttpClient::start(HttpRequest request, HttpCallbacks callbacks)
{
    std::erase_if(transfers_, [](const std::weak_ptr<Transfer>& weak) { return weak.expired(); });

    auto transfer = std::make_shared<Transfer>();
    transfer->self = transfer;
    transfer->callbacks = std::move(callbacks);
    transfer->manager = manager_.get();
    transfer->defaultUserAgent = defaultUserAgent_;
    transfer->url = QUrl(QString::fromStdString(request.url));
    transfer->redirectsLeft = request.maxRedirects;
    transfer->request = std::move(request);
    transfers_.push_back(transfer);

    if (!isHttpScheme(transfer->url)) {
        // Qt would also open file: and other local schemes; an address typed by a user must
        // never read this machine's files. Failures come on a later turn, as for any request.
        transfer->failLater("Unsupported URL scheme \"" + transfer->url.scheme().toStdString() + "\"");
        return std::make_unique<QtHttpRequestHandle>(std::move(transfer));
    }

    // Qt's own transfer time-out restarts with every byte; this one runs from the start and
    // covers the lookups and every redirect.
    if (transfer->request.timeout > 0) {
        transfer->timeout = std::make_unique<QTimer>();
        transfer->timeout->setSingleShot(true);
        transfer->timeout->setTimerType(Qt::PreciseTimer);
        QObject::connect(transfer->timeout.get(), &QTimer::timeout, [weak = std::weak_ptr<Transfer>(transfer)] {
            if (auto locked = weak.lock()) locked->timedOut();
        });
        transfer->timeout->start(timeoutMilliseconds(transfer->request.timeout));
    }
    transfer->startHop();
    return std::make_unique<QtHttpRequestHandle>(std::move(transfer));
}

std::unique_ptr<HttpClient> makeHttpClient(const std::string& version)
{
    return std::make_unique<QtHttpClient>("Vantorel/" + version);
}

}  // namespace vantorel
