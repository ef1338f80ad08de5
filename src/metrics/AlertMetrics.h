#pragma once

#include <array>
#include <functional>
#include <string>

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

#include "alerts/MobileNotificationsViewController.h"

namespace vantorel {

// Outage alerts as metrics: the alert controller's requests by what became of them (queued, sent,
// acknowledged, failed, dropped, not configured), and the e-mail requests waiting in its queue.
// A rising "failed" or a queue that does not drain says the alert server is unreachable, which
// nobody at the computer would otherwise hear of.
//
// The activity calls run on the main thread and only write metric objects, which scrapes read.
class AlertMetrics final : public AlertActivityListener {
public:
    // `queueLength` is read on the main thread after each activity.
    AlertMetrics(prometheus::Registry& registry, std::function<std::size_t()> queueLength);

    // --- AlertActivityListener ----------------------------------------------------------------
    void alertActivity(AlertActivityKind kind, const std::string& text) override;

private:
    std::function<std::size_t()> queueLength_;
    std::array<prometheus::Counter*, 6> requests_{};
    prometheus::Gauge* queued_ = nullptr;
};

}  // namespace vantorel
