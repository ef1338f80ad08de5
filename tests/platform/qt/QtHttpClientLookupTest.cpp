// The HTTP client with host names, against the local HTTP server and a DNS server of the test's
// own (the process takes a network and mount namespace first thing, see PrivateResolver.h):
// every request and redirect asks DNS, and a lookup counts against the request's time-out.

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/HostLookup.h"
#include "platform/qt/QtHttpClient.h"
#include "support/LocalDnsServer.h"
#include "support/LocalHttpServer.h"
#include "support/PrivateResolver.h"
#include "support/QtEventWait.h"
#include "support/Subprocess.h"

namespace vantorel::test {
namespace {

// Set by main when the private resolver cannot be set up. When it is not empty, every test in the
// fixture skips with it as the reason.
std::string privateResolverMissing;

using Clock = std::chrono::steady_clock;
using Kind = ScriptedResponse::Kind;

// What one request reported. endedAt is stamped by finish or failure so a test can time the
// lookup.
struct Outcome {
    int statusCode = 0;
    std::string url;
    int finished = 0;
    int failed = 0;
    std::string error;
    Clock::time_point endedAt;
    bool ended() const { return finished + failed > 0; }

    // The lambdas capture this, so the Outcome must outlive the request. The empty slot leaves
    // data chunks unrecorded.
    HttpCallbacks callbacks()
    {
        return HttpCallbacks{
            [this](const HttpResponse& r) {
                statusCode = r.statusCode;
                url = r.url;
            },
            {},
            [this] {
                ++finished;
                endedAt = Clock::now();
            },
            [this](const std::string& text) {
                ++failed;
                error = text;
                endedAt = Clock::now();
            },
        };
    }
};

class QtHttpClientLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!privateResolverMissing.empty()) GTEST_SKIP() << privateResolverMissing;
        std::string whyNot;
        dns = std::make_unique<LocalDnsServer>("127.0.0.1", whyNot);
        ASSERT_TRUE(dns->listening()) << whyNot;
        dns->addRecord("web.test", "127.0.0.1");
        dns->addRecord("other.test", "127.0.0.1");
        server.script("/page", ScriptedResponse::ok("hello"));
    }

    std::string url(const std::string& host, const std::string& path) const
    {
        return "http://" + host + ":" + std::to_string(server.port()) + path;
    }

    // The 15 s wait is longer than any time-out used here, so a request that never ends fails the
    // expectation instead of hanging. handle is kept until the wait ends, because dropping it
    // would cancel the request.
    Outcome run(const std::string& address, double timeout = 5.0)
    {
        HttpRequest request;
        request.method = HttpMethod::Get;
        request.url = address;
        request.timeout = timeout;
        Outcome outcome;
        auto handle = client.start(std::move(request), outcome.callbacks());
        EXPECT_TRUE(runEventsUntil([&] { return outcome.ended(); }, 15.0)) << "the request never ended";
        return outcome;
    }

    std::unique_ptr<LocalDnsServer> dns;
    LocalHttpServer server;
    QtHttpClient client{"Vantorel/test"};
};

TEST_F(QtHttpClientLookupTest, EveryRequestLooksItsHostUpAndNoAnswerOutlivesDns)
{
    for (int i = 1; i <= 2; ++i) {
        const Outcome outcome = run(url("web.test", "/page"));
        ASSERT_EQ(outcome.finished, 1) << outcome.error;
        EXPECT_EQ(outcome.statusCode, 200);
        EXPECT_EQ(outcome.url, url("web.test", "/page"));
        // The query count matches the pass number, so each request asks DNS again and nothing is
        // cached between requests.
        EXPECT_EQ(dns->queries("web.test"), i);
    }
    // The server was asked for the site by its name.
    ASSERT_EQ(server.requests().size(), 2u);
    // The Host header carries the name and port, not the resolved address.
    EXPECT_EQ(server.requests()[1].header("Host"), "web.test:" + std::to_string(server.port()));

    // DNS stops: the next request finds no host, although the name worked a moment ago.
    dns->stop();
    const Outcome outcome = run(url("web.test", "/page"));
    EXPECT_EQ(outcome.failed, 1);
    // An rfind at position 0 checks that the error starts with this text; the detail in
    // parentheses is not checked.
    EXPECT_EQ(outcome.error.rfind("Host web.test not found (", 0), 0u) << outcome.error;
    // No request reached the HTTP server once DNS had stopped.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(QtHttpClientLookupTest, RedirectsLookTheirHostsUpAndKeepTheirNames)
{
    // Answers with a redirect to its location field, which is changed here to point at the other
    // host.
    auto elsewhere = ScriptedResponse::of(Kind::RedirectLoop);
    elsewhere.location = url("other.test", "/page");
    server.script("/elsewhere", elsewhere);
    auto relative = ScriptedResponse::of(Kind::RedirectLoop);
    // The relative "page" resolves against /dir/relative to /dir/page on the same host.
    relative.location = "page";
    server.script("/dir/relative", relative);
    server.script("/dir/page", ScriptedResponse::ok("relative"));

    const Outcome moved = run(url("web.test", "/elsewhere"));
    ASSERT_EQ(moved.finished, 1) << moved.error;
    EXPECT_EQ(moved.url, url("other.test", "/page"));
    EXPECT_EQ(dns->queries("web.test"), 1);
    EXPECT_EQ(dns->queries("other.test"), 1);

    const Outcome near = run(url("web.test", "/dir/relative"));
    ASSERT_EQ(near.finished, 1) << near.error;
    EXPECT_EQ(near.url, url("web.test", "/dir/page"));
    // Three web.test lookups: one for /elsewhere, then one each for /dir/relative and its hop to
    // /dir/page, even though the name did not change.
    EXPECT_EQ(dns->queries("web.test"), 3);

    const auto seen = server.requests();
    // Four requests: /elsewhere, /page on other.test, /dir/relative and /dir/page.
    ASSERT_EQ(seen.size(), 4u);
    const std::string port = ":" + std::to_string(server.port());
    EXPECT_EQ(seen[1].path, "/page");
    EXPECT_EQ(seen[1].header("Host"), "other.test" + port);
    EXPECT_EQ(seen[3].path, "/dir/page");
    EXPECT_EQ(seen[3].header("Host"), "web.test" + port);
}

TEST_F(QtHttpClientLookupTest, AnUnansweredLookupEndsTheRequestAtItsTimeOutAndBlocksNothing)
{
    // DNS now takes queries but never answers them.
    dns->setMode(LocalDnsServer::Mode::Silent);
    Outcome held;
    const auto started = Clock::now();
    HttpRequest request;
    request.url = url("web.test", "/page");
    request.timeout = 1.0;
    // The handle is kept so the held request stays alive for the whole test.
    auto handle = client.start(request, held.callbacks());

    // Meanwhile a request by address goes through.
    const Outcome direct = run(url("127.0.0.1", "/page"));
    EXPECT_EQ(direct.finished, 1) << direct.error;
    // The pending lookup held up neither the event loop nor a request by address.
    EXPECT_FALSE(held.ended());

    ASSERT_TRUE(runEventsUntil([&] { return held.ended(); }, 10.0));
    EXPECT_EQ(held.failed, 1);
    EXPECT_EQ(held.error, "The request timed out while looking up web.test.");
    const double took = std::chrono::duration<double>(held.endedAt - started).count();
    // The 0.99 margin allows for timer rounding just under the 1 s time-out.
    EXPECT_GE(took, 0.99);
    // The resolver itself would have waited 4 s.
    EXPECT_LT(took, 3.0) << "the lookup was not bounded by the request's time-out";

    // The server answers again: the next request does not wait for the abandoned lookup.
    dns->setMode(LocalDnsServer::Mode::Answer);
    // Shows that the abandoned lookup is still pending when the next request starts.
    EXPECT_GE(HostLookup::threadsUnderWay(), 1);
    // Its 3 s time-out is shorter than the resolver's 4 s wait, so success shows the new lookup
    // did not queue behind the abandoned one.
    const Outcome next = run(url("web.test", "/page"), 3.0);
    EXPECT_EQ(next.finished, 1) << next.error;
    // The timed-out request never reached the server; only the direct one and this one did.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(QtHttpClientLookupTest, ALookupAnsweredAfterACancelCallsNothing)
{
    // The 0.3 s answer delay leaves room to cancel after DNS has seen the query but before it
    // answers.
    dns->setAnswerDelay(0.3);
    Outcome cancelled;
    HttpRequest request;
    request.url = url("web.test", "/page");
    auto handle = client.start(request, cancelled.callbacks());
    // Waits for the query so that the cancel lands while the lookup is in flight.
    ASSERT_TRUE(runEventsUntil([&] { return dns->queries("web.test") == 1; }, 5.0));
    handle.reset();
    // 0.8 s is well past the 0.3 s answer, so a late callback would have shown by now.
    runEventsFor(0.8);
    EXPECT_FALSE(cancelled.ended());
    EXPECT_TRUE(server.requests().empty());

    // The same with the client gone.
    auto owned = std::make_unique<QtHttpClient>("Vantorel/test");
    Outcome orphaned;
    // kept outlives its client; it is reset only after the client is destroyed.
    auto kept = owned->start(request, orphaned.callbacks());
    ASSERT_TRUE(runEventsUntil([&] { return dns->queries("web.test") == 2; }, 5.0));
    owned.reset();
    runEventsFor(0.8);
    kept.reset();
    EXPECT_FALSE(orphaned.ended());
    EXPECT_TRUE(server.requests().empty());
}

// A site on TLS at 127.0.0.1 whose certificate names secure.test only; the client trusts it.
class TlsSite {
public:
    // Makes a self-signed certificate for secure.test with openssl and adds it as a CA to the
    // process-wide default TLS configuration, so the client accepts it. It then serves one fixed
    // 200 reply per request. whyNot is set when TLS, openssl or listen fails, and the test then
    // skips.
    explicit TlsSite(std::string& whyNot)
    {
        if (!QSslSocket::supportsSsl()) {
            whyNot = "no TLS backend";
            return;
        }
        // The process id in the file names keeps concurrent runs apart.
        const std::string folder = ::testing::TempDir() + "tls-site-" + std::to_string(::getpid());
        // Host name checks use subjectAltName, so the name goes there as well as in CN.
        const CommandResult made = runCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                               "-subj", "/CN=secure.test", "-addext", "subjectAltName=DNS:secure.test",
                                               "-keyout", folder + "-key.pem", "-out", folder + "-cert.pem"});
        if (!made.ok()) {
            whyNot = "openssl could not make a certificate: " + made.output;
            return;
        }
        QFile certificateFile(QString::fromStdString(folder + "-cert.pem"));
        QFile keyFile(QString::fromStdString(folder + "-key.pem"));
        certificateFile.open(QIODevice::ReadOnly);
        keyFile.open(QIODevice::ReadOnly);
        const QSslCertificate certificate(&certificateFile, QSsl::Pem);
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        // The files go once they are loaded; the certificate and key are held in memory from here
        // on.
        std::remove((folder + "-cert.pem").c_str());
        std::remove((folder + "-key.pem").c_str());

        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        trusted.addCaCertificate(certificate);
        // Changes the default for the whole process, so every later connection that uses the
        // default trusts this certificate, the client's included.
        QSslConfiguration::setDefaultConfiguration(trusted);

        // Copied after the CA was added. VerifyNone is set because the client presents no
        // certificate.
        QSslConfiguration own = QSslConfiguration::defaultConfiguration();
        own.setLocalCertificate(certificate);
        own.setPrivateKey(key);
        own.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(own);
        // Takes every pending connection, since several may be queued at one signal.
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] {
                    requests_ += socket->readAll();
                    // Answers only once the blank line ending the request headers has arrived.
                    if (!requests_.contains("\r\n\r\n")) return;
                    ++served_;
                    // Connection: close plus disconnectFromHost end each exchange, and the socket
                    // deletes itself on disconnect.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Listens on loopback at a port the system picks; port() reads it back.
        if (!server_.listen(QHostAddress::LocalHost)) whyNot = "TLS server: " + server_.errorString().toStdString();
    }

    std::uint16_t port() const { return server_.serverPort(); }
    int served() const { return served_; }

private:
    QSslServer server_;
    QByteArray requests_;
    int served_ = 0;
};

TEST_F(QtHttpClientLookupTest, TlsChecksTheCertificateAgainstTheHostNameNotTheAddress)
{
    std::string whyNot;
    TlsSite site(whyNot);
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    // secure.test resolves to the same loopback address as the other names.
    dns->addRecord("secure.test", "127.0.0.1");
    const std::string port = ":" + std::to_string(site.port());

    const Outcome named = run("https://secure.test" + port + "/");
    EXPECT_EQ(named.finished, 1) << named.error;
    EXPECT_EQ(named.statusCode, 200);
    EXPECT_EQ(site.served(), 1);

    // The same server under a name its certificate does not carry.
    const Outcome misnamed = run("https://other.test" + port + "/");
    EXPECT_EQ(misnamed.failed, 1);
    // Qt's error text for a certificate that does not name the host contains this phrase.
    EXPECT_NE(misnamed.error.find("host name did not match"), std::string::npos) << misnamed.error;
    // The count stays at 1 because the handshake failed before any request was sent.
    EXPECT_EQ(site.served(), 1);
}

}  // namespace
}  // namespace vantorel::test

int main(int argc, char** argv)
{
    // First, while the process has one thread: the namespaces are the whole process's.
    std::string whyNot;
    // A failure does not stop the process; each test skips with the reason instead.
    if (!vantorel::test::usePrivateResolver(vantorel::test::kSlowResolverOptions, whyNot))
        vantorel::test::privateResolverMissing = "needs a resolver of its own: " + whyNot;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
