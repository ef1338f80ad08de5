/*
 * Tests the D-Bus notifier against a dbus-daemon started for each test and a fake notification
 * server exported on that bus. PrivateSessionBus spawns the daemon and reads the address it
 * listens on. The fixture opens two named connections to that address: one is handed to the
 * notifier, and the other carries the fake once startServer registers it under the notifier's own
 * path and service name. The fake records each Notify call and can answer with an error, and
 * emitting its ActionInvoked signal acts out a click. Tests run the Qt event loop until the fake
 * or the log shows the expected effect.
 */
#include "platform/qt/DBusNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/Fakes.h"
#include "support/NetworkNamespace.h"
#include "support/QtEventWait.h"

// Declared so posix_spawnp can hand the test's own environment to the daemon.
extern char** environ;

namespace vantorel {
namespace {

// A dbus-daemon of its own for one test, stopped when the object goes.
class PrivateSessionBus {
public:
    // Spawns the daemon with its stdout on a pipe and blocks until it prints a whole line. On
    // failure address_ stays empty, and SetUp turns that into a skip; whyNot_ holds the reason
    // where one is known.
    PrivateSessionBus()
    {
        int out[2];
        // O_CLOEXEC keeps both ends out of the daemon. The dup2 action still gives it the write
        // end as stdout, because a descriptor made by dup2 does not carry close-on-exec.
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // --print-address=1 writes the address to descriptor 1, which is the pipe. --nofork keeps
        // pid_ as the daemon itself, so the destructor's kill and waitpid reach it.
        std::vector<std::string> words{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"};
        std::vector<char*> argv;
        // argv needs mutable char pointers; words owns the storage and lives past the spawn call.
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its write end, or read would never see end-of-file if the daemon
        // exits without printing.
        close(out[1]);
        if (error != 0) {
            whyNot_ = std::string("dbus-daemon: ") + std::strerror(error);
            // pid_ is not usable after a failed spawn; -1 keeps the destructor from signalling
            // anything.
            pid_ = -1;
            close(out[0]);
            return;
        }
        // The daemon prints its address once it listens.
        char buffer[512];
        std::string line;
        // A single read may return only part of the line, so reads go on until a newline arrives.
        // End-of-file or an error (count <= 0) stops the loop with whatever has arrived.
        while (line.find('\n') == std::string::npos) {
            const ssize_t count = read(out[0], buffer, sizeof buffer);
            if (count <= 0) break;
            line.append(buffer, static_cast<std::size_t>(count));
        }
        close(out[0]);
        // Keeps only the text before the newline.
        address_ = line.substr(0, line.find('\n'));
        if (address_.empty()) whyNot_ = "dbus-daemon printed no address";
    }
    // Reaps the daemon after SIGTERM, so no zombie is left and the bus is gone before the next
    // test spawns its own.
    ~PrivateSessionBus()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    const std::string& address() const { return address_; }
    const std::string& whyNot() const { return whyNot_; }

private:
    pid_t pid_ = -1;
    std::string address_;
    std::string whyNot_;
};

// The notification server of a desktop, reduced to what the notifier uses.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One recorded Notify call; replacesId and appIcon are not kept.
    struct Call {
        QString appName, summary, body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };
    std::vector<Call> calls;
    // When set, Notify still records the call but answers with an AccessDenied error.
    // QDBusContext::sendErrorReply makes Qt discard the return value.
    bool refuse = false;

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout)
    {
        (void)replacesId;
        (void)appIcon;
        calls.push_back({appName, summary, body, actions, hints, expireTimeout});
        if (refuse) sendErrorReply(QDBusError::AccessDenied, "notifications are switched off");
        // Ids are 40 plus the number of calls so far, so the first notification gets 41, the id
        // the activation test emits.
        return 40 + static_cast<uint>(calls.size());
    }

Q_SIGNALS:
    // startServer exports this with ExportAllSignals, so Q_EMIT in a test reaches the notifier
    // over the bus.
    void ActionInvoked(uint id, const QString& actionKey);
};

class DBusNotifierTest : public ::testing::Test {
protected:
    // Opens two separate named connections, so the notifier's calls to the fake travel through the
    // daemon as calls between two peers.
    void SetUp() override
    {
        if (bus.address().empty()) GTEST_SKIP() << bus.whyNot();
        const QString address = QString::fromStdString(bus.address());
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "notifier-client"));
        server = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "notification-server"));
        ASSERT_TRUE(client->isConnected());
        ASSERT_TRUE(server->isConnected());
    }
    // connectToBus returns the existing connection when a name is already in use. Closing both
    // names here makes the next test connect afresh to its own daemon.
    void TearDown() override
    {
        client.reset();
        server.reset();
        QDBusConnection::disconnectFromBus("notifier-client");
        QDBusConnection::disconnectFromBus("notification-server");
    }
    // Puts the fake at DBusNotifier's own path and service name, which is where the notifier
    // looks. The no-server test skips this call.
    void startServer()
    {
        ASSERT_TRUE(server->registerObject(DBusNotifier::kPath, &fake,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(server->registerService(DBusNotifier::kService));
    }

    // Declared first, so the daemon runs before SetUp and is stopped last, after the connections
    // are gone.
    PrivateSessionBus bus;
    std::unique_ptr<QDBusConnection> client, server;
    FakeNotificationServer fake;
    test::RecordingLogger log;
};

TEST_F(DBusNotifierTest, PostsWithTheSoundHintAndAClickOnOurNotificationActivates)
{
    startServer();
    std::string whyNot;
    auto notifier = DBusNotifier::create(*client, log, whyNot);
    ASSERT_TRUE(notifier) << whyNot;
    int activations = 0;
    notifier->setActivationHandler([&] { ++activations; });

    notifier->post("Connection Outage Detected", "Attempts to reach 13 servers have failed.");
    ASSERT_TRUE(test::runEventsUntil([&] { return fake.calls.size() == 1; }, 5.0));
    const auto& call = fake.calls[0];
    EXPECT_EQ(call.appName, "Vantorel");
    EXPECT_EQ(call.summary, "Connection Outage Detected");
    EXPECT_EQ(call.body, "Attempts to reach 13 servers have failed.");
    EXPECT_TRUE(call.actions.contains("default"));
    EXPECT_EQ(call.hints.value("sound-name").toString(), "message-new-instant");
    // -1 leaves the expiry to the server.
    EXPECT_EQ(call.expireTimeout, -1);
    test::runEventsFor(0.2);  // the reply with the id reaches the notifier

    // Another program's notification is not ours to act on.
    Q_EMIT fake.ActionInvoked(7, "default");
    test::runEventsFor(0.3);
    EXPECT_EQ(activations, 0);
    // 41 is the id the fake returned for the first call (40 + 1).
    Q_EMIT fake.ActionInvoked(41, "default");
    ASSERT_TRUE(test::runEventsUntil([&] { return activations == 1; }, 5.0));
    // Waits a little longer so that a duplicate activation would show in the count.
    test::runEventsFor(0.2);
    EXPECT_EQ(activations, 1);
    // A successful post and click log nothing.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(DBusNotifierTest, ARefusedNotificationGoesToTheLog)
{
    startServer();
    fake.refuse = true;
    std::string whyNot;
    auto notifier = DBusNotifier::create(*client, log, whyNot);
    ASSERT_TRUE(notifier) << whyNot;
    // The failure must be logged as the summary and body joined by ": ".
    notifier->post("DNS Outage", "Domain names are not resolving but IP traffic is still flowing.");
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return log.contains("DNS Outage: Domain names are not resolving but IP traffic is still flowing."); },
        5.0));
}

TEST_F(DBusNotifierTest, TheFactoryPicksDBusWhenTheSessionBusHasANotificationServer)
{
    startServer();
    // The process's session bus is read once, on first use; no other test here uses it.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // makeNotifier chooses the implementation itself; the dynamic_cast checks that it chose the
    // D-Bus one for this bus.
    auto notifier = makeNotifier(log);
    ASSERT_NE(dynamic_cast<DBusNotifier*>(notifier.get()), nullptr);
    notifier->post("Connection Restored", "Server communication established.");
    ASSERT_TRUE(test::runEventsUntil([&] { return fake.calls.size() == 1; }, 5.0));
    EXPECT_EQ(fake.calls[0].summary, "Connection Restored");
    notifier.reset();
    // Restores the environment for the tests that follow.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(DBusNotifierTest, NoServerOrNoBusMeansNoDBusNotifier)
{
    std::string whyNot;
    // startServer is not called, so no notification service exists on the client's bus.
    EXPECT_EQ(DBusNotifier::create(*client, log, whyNot), nullptr);
    EXPECT_EQ(whyNot, "no notification server on the session bus");

    // With no socket at that path the connection stays unconnected, which create reports as no
    // session bus.
    const QDBusConnection nowhere = QDBusConnection::connectToBus("unix:path=/nonexistent/vantorel-bus", "nowhere");
    EXPECT_EQ(DBusNotifier::create(nowhere, log, whyNot), nullptr);
    EXPECT_EQ(whyNot, "no session bus");
    QDBusConnection::disconnectFromBus("nowhere");
}

}  // namespace
}  // namespace vantorel

#include "DBusNotifierTest.moc"
