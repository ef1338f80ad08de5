#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantorel::test {

// How the server answers one path.
struct ScriptedResponse {
    enum class Kind {
        Normal,  // status line, headers and body; HEAD gets the headers only
        Garbage,  // `body` as it is, no HTTP framing, then the connection closes
        CloseEarly,  // the request is read and the connection closed without a byte
        CutBody,  // headers announce the whole body, half of it is sent, then the close
        RedirectLoop,  // 302 to `location`, which may lead back here
        NeverAnswer,  // the request is read and the connection held open without an answer
        Slow,  // headers at once, then one body byte every `delay` seconds
    };
    Kind kind = Kind::Normal;
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // RedirectLoop: the path the redirect names on this server, or any other text ("http://...",
    // "other/relative") sent as it is.
    std::string location;
    double delay = 0.1;  // Slow: seconds between body bytes

    static ScriptedResponse ok(std::string body, std::string contentType = "text/plain");
    static ScriptedResponse withStatus(int status, std::string reason, std::string body = {});
    static ScriptedResponse of(Kind kind);
};

// One request as the server read it.
struct ReceivedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;  // the target without its query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name, compared without regard to case; empty when absent.
    std::string header(const std::string& name) const;
};

// A small HTTP/1.1 server on a loopback address for tests, one thread per connection; every
// answer closes its connection. Paths without a script get 404. Stops and joins its threads
// when destroyed. Sockets belong to the network namespace of the thread that creates the server.
class LocalHttpServer {
public:
    // `address` is a numeric IPv4 or IPv6 address; port 0 picks a free port.
    explicit LocalHttpServer(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + path (brackets around an IPv6 address).
    std::string url(const std::string& path) const;

    void script(const std::string& path, ScriptedResponse response);
    std::vector<ReceivedRequest> requests() const;
    // Connections accepted so far, whether or not a whole request arrived on them.
    int connectionCount() const;

private:
    void acceptLoop();
    void serve(int fd);
    bool waitReadable(int fd, int timeoutMs) const;  // false when stopping or timed out
    bool sendAll(int fd, const std::string& data) const;

    std::string address_;
    std::uint16_t port_ = 0;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    std::map<std::string, ScriptedResponse> scripts_;
    std::vector<ReceivedRequest> requests_;
    std::vector<std::thread> connections_;
    int connectionCount_ = 0;
};

}  // namespace vantorel::test
