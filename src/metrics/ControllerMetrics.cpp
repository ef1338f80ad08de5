/*
 * Builds one registry and the metric objects that fill it, and hooks each object to its source in
 * the controller. A scrape then gets the registry plus the two self-collecting objects, serialized
 * as one text.
 */
#include "metrics/ControllerMetrics.h"

#include <prometheus/text_serializer.h>

#include "app/connectionStatus.h"

namespace vantorel {

// Members initialise in declaration order, so the registry exists before anything registers in it,
// and the registrations come last. Destruction runs in reverse, so the registrations are removed
// before the metric objects they point at go.
ControllerMetrics::ControllerMetrics(connectionStatus& controller, std::function<Date()> now)
    : registry_(std::make_shared<prometheus::Registry>()),
      connection_(std::make_shared<ConnectionMetrics>(*registry_, std::move(now))),
      interfaces_(std::make_unique<InterfaceMetrics>(*registry_)),
      monitors_(std::make_unique<URLMonitorMetrics>(*registry_)),
      process_(std::make_shared<ProcessMetrics>()),
      alerts_(std::make_unique<AlertMetrics>(
          *registry_, [&alerts = controller.mobileNotificationsVC()] { return alerts.emailAlertsSendQueue().size(); })),
      connectionRegistration_(controller.addConnectionObserver(*connection_)),
      trafficRegistration_(controller.traffic().addObserver(*interfaces_)),
      monitorRegistration_(controller.urlMonitors().addObserver(*monitors_)),
      alertRegistration_(controller.mobileNotificationsVC().addActivityListener(*alerts_))
{
    // The state already shown before the metrics began.
    connection_->connectionStateShown(controller.networkState());
}

ControllerMetrics::~ControllerMetrics() = default;

std::vector<std::shared_ptr<prometheus::Collectable>> ControllerMetrics::collectables() const
{
    // Interface, URL Monitor and alert metrics live in the registry, so listing it covers them;
    // connection_ and process_ collect on their own.
    return {registry_, connection_, process_};
}

std::string ControllerMetrics::scrapeText() const { return metricsText(collectables()); }

std::string metricsText(const std::vector<std::shared_ptr<prometheus::Collectable>>& collectables)
{
    std::vector<prometheus::MetricFamily> families;
    for (const auto& collectable : collectables) {
        auto collected = collectable->Collect();
        families.insert(families.end(), std::make_move_iterator(collected.begin()),
                        std::make_move_iterator(collected.end()));
    }
    return prometheus::TextSerializer().Serialize(families);
}

}  // namespace vantorel
