#pragma once

#include <QLocalServer>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/Logger.h"

namespace vantorel {

// How a second start with windows reaches the program that holds the configuration folder: the
// holder listens on a local socket named after the folder, and the second start asks it once to
// bring its status panel forward, then exits. One request, one line each way:
// "activate\n" and "ok\n".

// The socket for `configFolder`: in `runtimeFolder` ($XDG_RUNTIME_DIR, private to the user) when
// there is one, else in the temporary folder with the user id in its name. Keyed by the folder's
// canonical path, so every spelling of one folder meets at one socket, and short enough for a
// socket address however long the folder's path is.
QString activationSocketName(const std::filesystem::path& configFolder,
                             const std::optional<std::string>& runtimeFolder);

// Listens for requests while it lives; main thread. Only the holder of the folder's lock makes
// one, so a socket file already there was left by a holder that crashed and is replaced.
class ActivationServer {
public:
    ActivationServer(const QString& name, std::function<void()> activate, Logger& log);
    ActivationServer(const ActivationServer&) = delete;
    ActivationServer& operator=(const ActivationServer&) = delete;
    bool listening() const { return server_.isListening(); }

private:
    void answer();
    std::function<void()> activate_;
    QLocalServer server_;
};

// Asks the program listening on `name`; true once it answered that its panel came forward. False
// when nobody listens or no answer comes within `timeoutMs`. Blocks; needs no event loop.
bool askToActivate(const QString& name, int timeoutMs = 5000);

}  // namespace vantorel
