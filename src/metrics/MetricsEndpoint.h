#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <prometheus/collectable.h>

namespace prometheus {
class Exposer;
}

namespace vantorel {

// Where /metrics is served: "ADDR:PORT" with a host name or IPv4 address, or "[IPv6]:PORT".
struct MetricsListenAddress {
    std::string host;  // IPv6 without its brackets
    int port = 0;

    // Reads "ADDR:PORT"; none, with the reason in `error`, when it is not one.
    static std::optional<MetricsListenAddress> parse(std::string_view text, std::string* error = nullptr);
    // The form the HTTP server's "listening_ports" option takes.
    std::string serverForm() const;
};

// The HTTP endpoint serving GET /metrics in the Prometheus text format, on a thread of its own
// (the client library's pull exposer). Each scrape collects the collectables on that thread, so
// they must be safe to read from any thread.
class MetricsEndpoint {
public:
    struct Started;
    // Listens at once; an address in use or not allowed comes back as an error text.
    static Started start(const MetricsListenAddress& address,
                         const std::vector<std::shared_ptr<prometheus::Collectable>>& collectables);
    ~MetricsEndpoint();
    MetricsEndpoint(const MetricsEndpoint&) = delete;
    MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

    // The ports actually listened on (the one asked for, or the system's choice for port 0).
    std::vector<int> listeningPorts() const;

private:
    MetricsEndpoint() = default;
    std::unique_ptr<prometheus::Exposer> exposer_;
    // Kept alive for as long as the server may collect them.
    std::vector<std::shared_ptr<prometheus::Collectable>> collectables_;
};

struct MetricsEndpoint::Started {
    std::unique_ptr<MetricsEndpoint> endpoint;  // none on failure
    std::string error;
};

}  // namespace vantorel
