#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <prometheus/collectable.h>
#include <prometheus/registry.h>

#include "base/Date.h"
#include "base/ObserverList.h"
#include "metrics/AlertMetrics.h"
#include "metrics/ConnectionMetrics.h"
#include "metrics/InterfaceMetrics.h"
#include "metrics/ProcessMetrics.h"
#include "metrics/URLMonitorMetrics.h"

namespace vantorel {

class connectionStatus;

// The metrics of one controller: it watches connection testing, interface sampling and the URL
// Monitors through their observer registrations, which end with this object, and keeps the
// figures in metric objects that a scrape on another thread reads without waiting for the main
// thread. Later sources join the same way: router interfaces already arrive through interface
// sampling, and the alert controller's requests through its activity listeners.
//
// Made, used and destroyed on the main thread, after and before the controller.
class ControllerMetrics {
public:
    // `now` is read when a scrape computes the current outage's duration (any thread).
    explicit ControllerMetrics(connectionStatus& controller, std::function<Date()> now = &Date::systemNow);
    ~ControllerMetrics();
    ControllerMetrics(const ControllerMetrics&) = delete;
    ControllerMetrics& operator=(const ControllerMetrics&) = delete;

    // What an endpoint serves.
    std::vector<std::shared_ptr<prometheus::Collectable>> collectables() const;
    // One scrape's text, as the endpoint would serve it (any thread).
    std::string scrapeText() const;

    const InterfaceMetrics& interfaces() const { return *interfaces_; }
    const URLMonitorMetrics& monitors() const { return *monitors_; }
    URLMonitorMetrics& monitors() { return *monitors_; }

private:
    std::shared_ptr<prometheus::Registry> registry_;
    std::shared_ptr<ConnectionMetrics> connection_;
    std::unique_ptr<InterfaceMetrics> interfaces_;
    std::unique_ptr<URLMonitorMetrics> monitors_;
    std::shared_ptr<ProcessMetrics> process_;
    std::unique_ptr<AlertMetrics> alerts_;
    ObserverHandle connectionRegistration_;
    ObserverHandle trafficRegistration_;
    ObserverHandle monitorRegistration_;
    ObserverHandle alertRegistration_;
};

// Serializes what the collectables hold now in the Prometheus text format.
std::string metricsText(const std::vector<std::shared_ptr<prometheus::Collectable>>& collectables);

}  // namespace vantorel
