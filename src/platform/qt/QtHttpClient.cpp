#include "platform/qt/QtHttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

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

std::string toStd(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

}  // namespace

// One request's state, shared by its handle and the reply's signal connections so that a
// callback may destroy the handle while the connection that called it is still running.
struct QtHttpClient::Transfer {
    HttpCallbacks callbacks;
    QPointer<QNetworkReply> reply;
    QPointer<QTimer> timeout;  // a child of the reply: never deleted while it is firing
    std::vector<QMetaObject::Connection> connections;
    bool responseDelivered = false;
    bool ended = false;

    // Detaches from the reply and stops it; afterwards no callback can run.
    void end()
    {
        if (ended) return;
        ended = true;
        for (auto& connection : connections) QObject::disconnect(connection);
        connections.clear();
        if (timeout) timeout->stop();
        if (reply) {
            // abort() on a running reply emits finished() to the manager; ours are disconnected.
            if (reply->isRunning()) reply->abort();
            reply->deleteLater();
            reply.clear();
        }
    }

    void deliverResponse()
    {
        if (responseDelivered || ended || !reply) return;
        responseDelivered = true;
        HttpResponse response;
        response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        for (const auto& [name, value] : reply->rawHeaderPairs()) response.headerFields.emplace_back(toStd(name), toStd(value));
        response.url = reply->url().toString().toStdString();
        if (callbacks.didReceiveResponse) callbacks.didReceiveResponse(response);
    }

    void deliverData()
    {
        if (ended || !reply || reply->bytesAvailable() <= 0) return;
        const QByteArray data = reply->readAll();
        if (callbacks.didReceiveData) callbacks.didReceiveData(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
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

    void readyRead()
    {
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
    for (auto& weak : transfers_)
        if (auto transfer = weak.lock()) transfer->end();
}

std::unique_ptr<HttpRequestHandle> QtHttpClient::start(HttpRequest request, HttpCallbacks callbacks)
{
    std::erase_if(transfers_, [](const std::weak_ptr<Transfer>& weak) { return weak.expired(); });

    auto transfer = std::make_shared<Transfer>();
    transfer->callbacks = std::move(callbacks);
    transfers_.push_back(transfer);

    const QUrl url(QString::fromStdString(request.url));
    if (url.scheme() != "http" && url.scheme() != "https") {
        // Qt would also open file: and other local schemes; an address typed by a user must
        // never read this machine's files. Failures come on a later turn, as for any request.
        QMetaObject::invokeMethod(
            manager_.get(), [weak = std::weak_ptr<Transfer>(transfer), scheme = url.scheme().toStdString()] {
                if (auto locked = weak.lock()) locked->fail("Unsupported URL scheme \"" + scheme + "\"");
            },
            Qt::QueuedConnection);
        return std::make_unique<QtHttpRequestHandle>(std::move(transfer));
    }

    QNetworkRequest qtRequest(url);
    for (const auto& [name, value] : request.headers)
        qtRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    const std::string& userAgent = request.userAgent.empty() ? defaultUserAgent_ : request.userAgent;
    qtRequest.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(userAgent));
    if (request.bypassCache) {
        qtRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        qtRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }
    if (request.maxRedirects > 0) {
        qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        qtRequest.setMaximumRedirectsAllowed(request.maxRedirects);
    } else {
        qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }

    QNetworkReply* reply = nullptr;
    switch (request.method) {
    case HttpMethod::Head: reply = manager_->head(qtRequest); break;
    case HttpMethod::Get: reply = manager_->get(qtRequest); break;
    case HttpMethod::Post: reply = manager_->post(qtRequest, QByteArray::fromStdString(request.body)); break;
    }
    transfer->reply = reply;

    // The connections hold the transfer, so a callback that destroys the handle does not free
    // the state it is running in; Qt keeps a running connection's function alive until it returns.
    transfer->connections.push_back(QObject::connect(reply, &QNetworkReply::readyRead, [transfer] { transfer->readyRead(); }));
    transfer->connections.push_back(QObject::connect(reply, &QNetworkReply::finished, [transfer] { transfer->finished(); }));

    // Qt's own transfer time-out restarts with every byte; this one runs from the start.
    if (request.timeout > 0) {
        transfer->timeout = new QTimer(reply);
        transfer->timeout->setSingleShot(true);
        transfer->timeout->setTimerType(Qt::PreciseTimer);
        QObject::connect(transfer->timeout, &QTimer::timeout, [weak = std::weak_ptr<Transfer>(transfer)] {
            if (auto locked = weak.lock()) locked->fail("The request timed out.");
        });
        transfer->timeout->start(timeoutMilliseconds(request.timeout));
    }

    return std::make_unique<QtHttpRequestHandle>(std::move(transfer));
}

std::unique_ptr<HttpClient> makeHttpClient(const std::string& version)
{
    return std::make_unique<QtHttpClient>("Vantorel/" + version);
}

}  // namespace vantorel
