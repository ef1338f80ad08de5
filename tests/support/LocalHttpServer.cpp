/*
 * Serves scripted HTTP answers to tests through a listening TCP socket, an accept thread, and one
 * thread per connection. Each connection thread reads one request, records it, answers it as its
 * script's Kind says, then half-closes and closes. Scripts, recorded requests, connection threads
 * and the count are shared under mutex_. A pipe is the stop signal: every wait polls its read end,
 * and the destructor closes the write end, then joins the accept thread before the connection
 * threads.
 */
#include "support/LocalHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vantorel::test {

namespace {

bool sameName(const std::string& a, const std::string& b)
{
    // The four-iterator std::equal returns false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    // Empty or all-blank text gives an empty string.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

[[noreturn]] void fail(const std::string& what)
{
    // Appends strerror of errno as it stands when fail is called.
    throw std::runtime_error("LocalHttpServer: " + what + ": " + std::strerror(errno));
}

}  // namespace

ScriptedResponse ScriptedResponse::ok(std::string body, std::string contentType)
{
    ScriptedResponse response;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", std::move(contentType));
    return response;
}

ScriptedResponse ScriptedResponse::withStatus(int status, std::string reason, std::string body)
{
    ScriptedResponse response;
    response.status = status;
    response.reason = std::move(reason);
    response.body = std::move(body);
    return response;
}

ScriptedResponse ScriptedResponse::of(Kind kind)
{
    ScriptedResponse response;
    response.kind = kind;
    return response;
}

std::string ReceivedRequest::header(const std::string& name) const
{
    for (const auto& [field, value] : headers)
        if (sameName(field, name)) return value;
    return {};
}

LocalHttpServer::LocalHttpServer(const std::string& address, std::uint16_t port) : address_(address)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    // Any colon marks an IPv6 address; the family decides the sockaddr type, its length and the
    // socket domain below.
    const bool v6 = address.find(':') != std::string::npos;
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        if (inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) != 1)
            throw std::invalid_argument("bad address " + address);
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        if (inet_pton(AF_INET, address.c_str(), &in4->sin_addr) != 1)
            throw std::invalid_argument("bad address " + address);
        length = sizeof(sockaddr_in);
    }
    listenFd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) fail("socket");
    const int yes = 1;
    // Lets a fixed port be bound again while an earlier socket on it lingers in TIME_WAIT.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&storage), length) != 0 || listen(listenFd_, 64) != 0) {
        close(listenFd_);
        fail("bind " + address);
    }
    // With port 0 the kernel picks the port, and getsockname reads it back for port() and url().
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&storage), &length);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
        close(listenFd_);
        fail("pipe");
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // Closing the write end wakes every thread waiting on the read end.
    close(stopPipe_[1]);
    // The accept thread is joined first so that nothing is added to connections_ after the swap.
    acceptThread_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    // Joined outside the lock, because connection threads take mutex_ themselves while serving.
    for (auto& thread : connections) thread.join();
    close(listenFd_);
    close(stopPipe_[0]);
}

std::string LocalHttpServer::url(const std::string& path) const
{
    const bool v6 = address_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + address_ + "]" : address_) + ":" + std::to_string(port_) + path;
}

void LocalHttpServer::script(const std::string& path, ScriptedResponse response)
{
    std::lock_guard lock(mutex_);
    // Replaces any earlier script for the path; the change applies to requests read after this.
    scripts_[path] = std::move(response);
}

std::vector<ReceivedRequest> LocalHttpServer::requests() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it without the lock.
    return requests_;
}

int LocalHttpServer::connectionCount() const
{
    std::lock_guard lock(mutex_);
    return connectionCount_;
}

bool LocalHttpServer::waitReadable(int fd, int timeoutMs) const
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, 2, timeoutMs);
        // A signal restarts the wait with the full timeout.
        if (ready < 0 && errno == EINTR) continue;
        // A timeout (0), an error, or any event on the stop pipe gives false. A hang-up or error
        // on fd counts as readable, so the next recv reports it.
        return ready > 0 && fds[1].revents == 0 && fds[0].revents != 0;
    }
}

bool LocalHttpServer::sendAll(int fd, const std::string& data) const
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
        const ssize_t count = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        // A zero-byte send also counts as failure, so the loop cannot spin.
        if (count <= 0) return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

void LocalHttpServer::acceptLoop()
{
    for (;;) {
        // Waits without a timeout, so only the stop pipe ends the loop.
        if (!waitReadable(listenFd_, -1)) return;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        // Counted on accept, before anything is read, so connections that never send a request are
        // counted too.
        ++connectionCount_;
        connections_.emplace_back([this, fd] {
            serve(fd);
            // The descriptor belongs to its thread and is closed there, whichever way serve
            // returns.
            close(fd);
        });
    }
}

void LocalHttpServer::serve(int fd)
{
    // Read the head, then as much body as Content-Length announces.
    std::string input;
    std::size_t headEnd = std::string::npos;
    char buffer[4096];
    while (headEnd == std::string::npos) {
        // Each read waits at most 10 s; a silent client, or a stop, leaves without recording any
        // request.
        if (!waitReadable(fd, 10'000)) return;
        const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0) return;
        input.append(buffer, static_cast<std::size_t>(count));
        // The search covers all of the input each time, so a terminator split across two reads is
        // still found.
        headEnd = input.find("\r\n\r\n");
    }
    ReceivedRequest request;
    std::size_t lineStart = 0;
    bool first = true;
    while (lineStart < headEnd) {
        const std::size_t lineEnd = input.find("\r\n", lineStart);
        const std::string line = input.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            first = false;
            const auto space1 = line.find(' ');
            const auto space2 = line.find(' ', space1 + 1);
            // For "GET /a?x=1 HTTP/1.1" this gives method GET, target /a?x=1 and path /a.
            request.method = line.substr(0, space1);
            request.target = line.substr(space1 + 1, space2 - space1 - 1);
            request.path = request.target.substr(0, request.target.find('?'));
            continue;
        }
        const auto colon = line.find(':');
        // Lines without a colon are skipped; values lose their surrounding blanks, but names keep
        // theirs.
        if (colon == std::string::npos) continue;
        request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    }
    // Bytes read past the head already belong to the body.
    std::string body = input.substr(headEnd + 4);
    const std::string lengthText = request.header("Content-Length");
    // A length that is not a number reads as none; this server is for tests, not for parsing.
    const std::size_t length = lengthText.empty() ? 0 : std::strtoul(lengthText.c_str(), nullptr, 10);
    while (body.size() < length) {
        if (!waitReadable(fd, 10'000)) return;
        const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0) return;
        body.append(buffer, static_cast<std::size_t>(count));
    }
    // Bytes beyond Content-Length are dropped; without that header the body is empty.
    request.body = body.substr(0, length);

    ScriptedResponse response = ScriptedResponse::withStatus(404, "Not Found", "not found\n");
    {
        std::lock_guard lock(mutex_);
        if (auto it = scripts_.find(request.path); it != scripts_.end()) response = it->second;
        // The request is recorded before any byte of the answer is sent, so a client that has its
        // answer finds its request in requests().
        requests_.push_back(request);
    }
    const bool head = request.method == "HEAD";

    // Captures response by reference, so the status and Location that RedirectLoop sets appear in
    // the output; Content-Length and Connection: close are always added.
    const auto statusAndHeaders = [&](std::size_t contentLength) {
        std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
        for (const auto& [name, value] : response.headers) text += name + ": " + value + "\r\n";
        text += "Content-Length: " + std::to_string(contentLength) + "\r\nConnection: close\r\n\r\n";
        return text;
    };

    using Kind = ScriptedResponse::Kind;
    switch (response.kind) {
    case Kind::Normal:
        // For HEAD, the Content-Length still gives the size of the body that is not sent.
        sendAll(fd, statusAndHeaders(response.body.size()) + (head ? std::string() : response.body));
        break;
    case Kind::Garbage:
        sendAll(fd, response.body.empty() ? std::string("\x01\x02 this is not HTTP \xff\xfe\r\n\r\n") : response.body);
        break;
    case Kind::CloseEarly: break;
    case Kind::CutBody: {
        const std::string whole = response.body.empty() ? std::string(1000, 'x') : response.body;
        // With the default body, 1000 bytes are announced and 500 are sent.
        sendAll(fd, statusAndHeaders(whole.size()) + whole.substr(0, whole.size() / 2));
        break;
    }
    case Kind::RedirectLoop: {
        response.status = 302;
        response.reason = "Found";
        // Without a location the redirect names the same path, so the client loops on it.
        const std::string& target = response.location.empty() ? request.path : response.location;
        // A leading slash becomes an absolute URL on this server; other text is sent as it is.
        response.headers.emplace_back("Location", target.starts_with("/") ? url(target) : target);
        sendAll(fd, statusAndHeaders(0));
        break;
    }
    case Kind::NeverAnswer:
        // Held until the client gives up or the server stops.
        while (waitReadable(fd, -1))
            if (recv(fd, buffer, sizeof buffer, 0) <= 0) break;
        break;
    case Kind::Slow: {
        const std::string whole = response.body.empty() ? std::string(100, 'x') : response.body;
        if (!sendAll(fd, statusAndHeaders(whole.size()))) break;
        if (head) break;
        // The default 0.1 s gives 100 ms between bytes, so the 100-byte default body takes about
        // 10 s.
        const int delayMs = static_cast<int>(response.delay * 1000.0);
        for (char byte : whole) {
            // A readable client socket here means the client closed it.
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            // Zero means the wait timed out with no event on either descriptor; anything else,
            // whether a stop, a client close or a poll error, ends the body.
            if (poll(fds, 2, delayMs) != 0) break;
            if (!sendAll(fd, std::string(1, byte))) break;
        }
        break;
    }
    }
    // Sends FIN so the client sees the end of the answer; the connection thread closes fd
    // afterward.
    shutdown(fd, SHUT_WR);
}

}  // namespace vantorel::test
