/*
 * Derives a local socket name from a configuration folder, serves that socket with a QLocalServer,
 * and offers a blocking client for it. The server answers each "activate\n" line by calling the
 * activation callback and replying "ok\n". The server side runs on the Qt event loop through the
 * newConnection and readyRead signals. askToActivate uses Qt's wait calls instead, so both ends
 * meet only when they compute the name from the same folder.
 */
#include "program/InstanceActivation.h"

#include <QDir>
#include <QLocalSocket>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace vantorel {

namespace {

constexpr char kRequest[] = "activate\n";
constexpr char kAnswer[] = "ok\n";

// FNV-1a: the same name from every build, unlike std::hash.
std::uint64_t stableHash(const std::string& text)
{
    // The 64-bit FNV offset basis, with the FNV prime below; unsigned arithmetic wraps modulo
    // 2^64, and xoring each byte before the multiply is what makes this the 1a variant.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

QString activationSocketName(const std::filesystem::path& configFolder, const std::optional<std::string>& runtimeFolder)
{
    std::error_code error;
    // Both calls report into `error`, and weakly_canonical also accepts folders that do not exist
    // yet; if either fails, the folder is only normalized lexically, without resolving links.
    std::filesystem::path folder =
        std::filesystem::weakly_canonical(std::filesystem::absolute(configFolder, error), error);
    if (error || folder.empty()) folder = configFolder.lexically_normal();
    char key[17];
    // Sixteen zero-padded hex digits plus the terminator fill the 17 bytes, so every key has the
    // same length: a hash of 0x1f gives "000000000000001f".
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(stableHash(folder.string())));
    if (runtimeFolder && !runtimeFolder->empty())
        return QString::fromStdString(*runtimeFolder) + "/vantorel-" + key + ".socket";
    // The user id in the name keeps different users from meeting at one socket in the shared
    // temporary folder.
    return QDir::tempPath() + "/vantorel-" + QString::number(::getuid()) + "-" + key + ".socket";
}

ActivationServer::ActivationServer(const QString& name, std::function<void()> activate, Logger& log)
    : activate_(std::move(activate))
{
    // UserAccessOption limits connections to the same user.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // Removes a socket file left behind, which would otherwise make listen fail.
    QLocalServer::removeServer(name);
    // On failure no signal is connected, so the server stays silent and listening() reports false.
    if (!server_.listen(name)) {
        log.warning("cannot listen on " + name.toStdString() + " (" + server_.errorString().toStdString() +
                    "); another start cannot bring this one's window forward");
        return;
    }
    // With server_ as the context object, the connection ends when server_ is destroyed.
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { answer(); });
}

void ActivationServer::answer()
{
    // One newConnection signal may stand for several queued connections, so all of them are taken
    // here.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // Each socket is a child of the server and deletes itself after it disconnects.
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Runs on every readyRead until a whole line has arrived; a partial line just waits for
        // more bytes.
        auto read = [this, socket] {
            if (!socket->canReadLine()) {
                // Nothing we send is this long: not one of ours.
                if (socket->bytesAvailable() > 64) socket->abort();
                return;
            }
            // Any other line gets no reply, only the disconnect, so the client's readLine never
            // matches "ok\n".
            if (socket->readLine() == kRequest) {
                activate_();
                socket->write(kAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
        // The request may have come with the connection.
        if (socket->bytesAvailable() > 0) read();
    }
}

bool askToActivate(const QString& name, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    // Each wait gets the full timeout on its own, so the whole call can take longer than
    // `timeoutMs`.
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The reply may arrive in pieces; the loop waits until a newline is buffered.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    }
    return socket.readLine() == kAnswer;
}

}  // namespace vantorel
