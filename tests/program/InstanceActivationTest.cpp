/*
 * Tests the single-instance handoff. A socket name is derived from the canonical config folder and
 * a runtime folder. A server listens there and runs its activation callback on the main thread,
 * and askToActivate reports true only when a server answers. Because askToActivate blocks, each
 * ask runs on a helper thread while the test thread pumps Qt events so the server can accept and
 * reply.
 */
#include "program/InstanceActivation.h"

#include <QLocalServer>
#include <QThread>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "support/Fakes.h"
#include "support/QtEventWait.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// Asks from another thread, as the second process would, while this thread runs the server's loop.
bool askWhileServing(const QString& name, int timeoutMs = 5000)
{
    // -1 means the asker has not finished yet; 1 and 0 carry its result across threads.
    std::atomic<int> answer{-1};
    std::thread asker([&] { answer = askToActivate(name, timeoutMs) ? 1 : 0; });
    // Events are pumped for at most 20 seconds, longer than the 5-second default ask timeout, so
    // the asker normally finishes first.
    const bool done = test::runEventsUntil([&] { return answer != -1; }, 20.0);
    // Joining before the checks ensures the lambda's references to answer never outlive this
    // frame.
    asker.join();
    EXPECT_TRUE(done);
    return answer == 1;
}

TEST(InstanceActivationTest, RequestReachesTheHolderOnTheMainThreadAndIsAnswered)
{
    test::TemporaryFolder root;
    test::RecordingLogger log;
    const QString name = activationSocketName(root.path() / "config", root.path().string());
    int activations = 0;
    QThread* activatedOn = nullptr;
    ActivationServer server(
        name,
        [&] {
            ++activations;
            activatedOn = QThread::currentThread();
        },
        log);
    // On failure, the server's first log line is printed as the reason.
    ASSERT_TRUE(server.listening()) << (log.lines.empty() ? "" : log.lines[0].second);

    EXPECT_TRUE(askWhileServing(name));
    EXPECT_TRUE(askWhileServing(name));
    EXPECT_EQ(activations, 2);
    // The callback ran on the thread that pumps events, the test's own, not on the asker's thread.
    EXPECT_EQ(activatedOn, QThread::currentThread());
}

TEST(InstanceActivationTest, NobodyListeningOrNobodyAnsweringIsARefusal)
{
    test::TemporaryFolder root;
    const QString name = activationSocketName(root.path() / "config", root.path().string());
    // With no server at all, the connection fails and the ask returns false.
    EXPECT_FALSE(askWhileServing(name));

    // A listener that takes the connection and never answers, like a program that hangs.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(name));
    // The 300 ms timeout keeps the hanging case short: silent accepts the connection but never
    // replies, so the ask must give up and return false.
    EXPECT_FALSE(askWhileServing(name, 300));
}

TEST(InstanceActivationTest, SocketLeftByACrashedHolderIsReplaced)
{
    test::TemporaryFolder root;
    test::RecordingLogger log;
    const QString name = activationSocketName(root.path() / "config", root.path().string());
    // A bound socket file whose process is gone.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strncpy leaves the last byte for the terminating zero, which the value-initialisation of
    // address already wrote.
    std::strncpy(address.sun_path, name.toStdString().c_str(), sizeof address.sun_path - 1);
    // Binding without listen and then closing leaves the socket file on disk with nothing behind
    // it, as a crashed holder would.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(name.toStdString()));

    int activations = 0;
    ActivationServer server(
        name, [&] { ++activations; }, log);
    // The server has to replace the stale file rather than fail to listen on a path that already
    // exists.
    ASSERT_TRUE(server.listening());
    EXPECT_TRUE(askWhileServing(name));
    EXPECT_EQ(activations, 1);
}

TEST(InstanceActivationTest, EverySpellingOfOneFolderMeetsAtOneShortSocket)
{
    test::TemporaryFolder root;
    const fs::path config = root.path() / "config";
    fs::create_directories(config);
    fs::create_symlink(config, root.path() / "link");
    const std::string runtime = "/run/user/1000";
    const QString name = activationSocketName(config, runtime);
    EXPECT_TRUE(name.startsWith("/run/user/1000/vantorel-")) << name.toStdString();
    EXPECT_TRUE(name.endsWith(".socket"));
    // A trailing slash, a dot component, a symlink and a .. round trip all resolve to the same
    // folder, so each must give an identical name; the folder was created first so the link
    // resolves.
    for (const fs::path& spelling : {root.path() / "config" / "", root.path() / "." / "config", root.path() / "link",
                                     root.path() / "config" / ".." / "config"})
        EXPECT_EQ(activationSocketName(spelling, runtime), name) << spelling;
    EXPECT_NE(activationSocketName(root.path() / "other", runtime), name);

    // However deep the folder, the name fits a socket address.
    const fs::path deep = root.path() / std::string(200, 'd') / std::string(200, 'e');
    // sun_path is a small fixed array, so the name cannot carry the folder path itself and must
    // stay short however deep the folder is.
    EXPECT_LT(activationSocketName(deep, runtime).size(), sizeof(sockaddr_un::sun_path));

    // Without a runtime folder: the temporary folder, with the user's id in the name.
    const QString shared = activationSocketName(config, std::nullopt);
    // The user id in the name keeps each user's socket apart inside the shared temporary folder.
    EXPECT_TRUE(shared.contains("/vantorel-" + QString::number(::getuid()) + "-")) << shared.toStdString();
}

}  // namespace
}  // namespace vantorel
