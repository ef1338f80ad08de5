/*
 * Counts the alert controller's requests in one counter family labelled by activity. It also
 * mirrors the e-mail queue length in a gauge, refreshed from the supplied callback at construction
 * and after every activity.
 */
#include "metrics/AlertMetrics.h"


namespace vantorel {

namespace {

// Labels follow the order indexOf returns, so position i is the label of the counter in
// requests_[i].
constexpr std::array<const char*, 6> kActivityLabels = {"queued",  "sent",    "acknowledged",
                                                        "failed",  "dropped", "not_configured"};

std::size_t indexOf(AlertActivityKind kind)
{
    switch (kind) {
    case AlertActivityKind::Queued: return 0;
    case AlertActivityKind::Sent: return 1;
    case AlertActivityKind::Acknowledged: return 2;
    case AlertActivityKind::Failed: return 3;
    case AlertActivityKind::Dropped: return 4;
    case AlertActivityKind::NotConfigured: return 5;
    }
    // Reached only for a value outside the listed enumerators, which is then counted as
    // not_configured.
    return 5;
}

}  // namespace

AlertMetrics::AlertMetrics(prometheus::Registry& registry, std::function<std::size_t()> queueLength)
    : queueLength_(std::move(queueLength))
{
    auto& family = prometheus::BuildCounter()
                       .Name("vantorel_alert_requests_total")
                       .Help("Outage alert requests (e-mails, pushes, push keys, device lists) by what became of them")
                       .Register(registry);
    for (std::size_t i = 0; i < kActivityLabels.size(); ++i) requests_[i] = &family.Add({{"activity", kActivityLabels[i]}});
    queued_ = &prometheus::BuildGauge()
                   .Name("vantorel_alert_email_queue_length")
                   .Help("E-mail alert requests waiting for the alert server to acknowledge them")
                   .Register(registry)
                   .Add({});
    // Read once here so the gauge shows the current queue before any activity arrives.
    queued_->Set(static_cast<double>(queueLength_()));
}

void AlertMetrics::alertActivity(AlertActivityKind kind, const std::string&)
{
    requests_[indexOf(kind)]->Increment();
    queued_->Set(static_cast<double>(queueLength_()));
}

}  // namespace vantorel
