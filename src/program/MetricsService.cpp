/*
 * Makes a MetricsService only when an address is given, with the command line's address winning
 * over the setting. A missing or empty address returns neither service nor error. A parse or
 * endpoint failure returns its error text and no service, and the partly built service is dropped.
 */
#include "program/MetricsService.h"

namespace vantorel {

MetricsService::Started MetricsService::start(const std::optional<std::string>& commandLineAddress,
                                              const Settings& settings, connectionStatus& controller)
{
    std::optional<std::string> text = commandLineAddress;
    if (!text) text = settings.string(Setting::metricsListenAddress);
    if (!text || text->empty()) return {};
    std::string error;
    const auto address = MetricsListenAddress::parse(*text, &error);
    if (!address) return {nullptr, error};
    // Plain new, because the constructor is private and make_unique cannot reach it.
    std::unique_ptr<MetricsService> service(new MetricsService(controller));
    MetricsEndpoint::Started started = MetricsEndpoint::start(*address, service->metrics_.collectables());
    if (!started.endpoint) return {nullptr, started.error};
    service->endpoint_ = std::move(started.endpoint);
    MetricsListenAddress listened = *address;
    // The URL shows the first port the endpoint actually listens on; when it reports none, the
    // parsed port stays.
    if (const auto ports = service->endpoint_->listeningPorts(); !ports.empty()) listened.port = ports.front();
    service->url_ = "http://" + listened.serverForm() + "/metrics";
    return {std::move(service), {}};
}

}  // namespace vantorel
