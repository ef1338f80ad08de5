/*
 * Parses the listen address for the metrics HTTP server and starts the client library's pull
 * exposer on it. parse splits at the last colon so that a bracketed IPv6 host keeps its own
 * colons, and serverForm puts the brackets back because the stored host has none. start builds the
 * exposer first and registers the collectables only once it exists; if construction throws, it
 * returns the error text instead. The endpoint holds its own copies of the collectable pointers,
 * and its destructor tears the exposer down first.
 */
#include "metrics/MetricsEndpoint.h"

#include <charconv>
#include <exception>

#include <prometheus/exposer.h>

namespace vantorel {

std::optional<MetricsListenAddress> MetricsListenAddress::parse(std::string_view text, std::string* error)
{
    auto fail = [&](std::string why) -> std::optional<MetricsListenAddress> {
        if (error) *error = "metrics address \"" + std::string(text) + "\": " + std::move(why);
        return std::nullopt;
    };
    // The last colon separates the port: for "[::1]:9100" it is the one before 9100, leaving
    // "[::1]" as the host part.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return fail("expected ADDR:PORT");
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    if (host.starts_with('[')) {
        // The size check refuses "[]", which would otherwise leave an empty host inside the
        // brackets.
        if (!host.ends_with(']') || host.size() < 3) return fail("an IPv6 address ends with \"]\"");
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return fail("an IPv6 address goes in brackets, as [::1]:9100");
    }
    if (host.empty()) return fail("no address before the port");
    for (char c : host)
        if (c <= ' ' || c == ',' || c == '[' || c == ']' || static_cast<unsigned char>(c) >= 0x7f)
            return fail("the address has a character it may not have");
    int port = -1;
    // The whole port text must be digits that fit an int: "9100x" fails the end check, and "-1"
    // parses but fails port < 0.
    auto [end, parsed] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || parsed != std::errc() || end != portText.data() + portText.size() || port < 0 ||
        port > 65535)
        return fail("the port is a number from 0 to 65535");
    return MetricsListenAddress{std::string(host), port};
}

std::string MetricsListenAddress::serverForm() const
{
    // A host holding a colon is taken as IPv6 and bracketed again, so host "::1" with port 9100
    // gives "[::1]:9100".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

MetricsEndpoint::Started MetricsEndpoint::start(const MetricsListenAddress& address,
                                                const std::vector<std::shared_ptr<prometheus::Collectable>>& collectables)
{
    // The default constructor is private, so the object is made with new here rather than through
    // make_unique.
    std::unique_ptr<MetricsEndpoint> endpoint(new MetricsEndpoint());
    try {
        // One worker: scrapes come seconds apart, and each collects everything at once.
        endpoint->exposer_ = std::make_unique<prometheus::Exposer>(address.serverForm(), 1);
    } catch (const std::exception& e) {
        return {nullptr, "cannot serve metrics on " + address.serverForm() + ": " + e.what()};
    }
    endpoint->collectables_ = collectables;
    for (const auto& collectable : collectables) endpoint->exposer_->RegisterCollectable(collectable);
    return {std::move(endpoint), {}};
}

MetricsEndpoint::~MetricsEndpoint()
{
    // The server stops (and its thread ends) before the collectables can go.
    exposer_.reset();
}

std::vector<int> MetricsEndpoint::listeningPorts() const { return exposer_->GetListeningPorts(); }

}  // namespace vantorel
