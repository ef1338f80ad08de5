#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/Settings.h"
#include "app/connectionStatus.h"
#include "metrics/ControllerMetrics.h"
#include "metrics/MetricsEndpoint.h"

namespace vantorel {

// The controller's metrics and the endpoint serving them, for programs that were asked for them
// (the command line's address, else the setting's). Made after the controller and destroyed
// before it, on the main thread.
class MetricsService {
public:
    struct Started {
        // None when no address is set, or on failure.
        std::unique_ptr<MetricsService> service;
        // Why an address that was set could not be served.
        std::string error;
    };
    static Started start(const std::optional<std::string>& commandLineAddress, const Settings& settings,
                         connectionStatus& controller);

    // "http://ADDR:PORT/metrics" with the port listened on.
    const std::string& url() const { return url_; }

private:
    MetricsService(connectionStatus& controller) : metrics_(controller) {}

    ControllerMetrics metrics_;
    std::unique_ptr<MetricsEndpoint> endpoint_;
    std::string url_;
};

}  // namespace vantorel
