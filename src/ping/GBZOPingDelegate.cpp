#include "ping/GBZOPingDelegate.h"

namespace vantorel {

void GBZOPingDelegate::pingDidSendPingWithSummary(GBZOPing&, const GBPingSummary&) {}
void GBZOPingDelegate::pingDidReceiveReplyWithSummary(GBZOPing&, const GBPingSummary&) {}
void GBZOPingDelegate::pingDidReceiveUnexpectedReplyWithSummary(GBZOPing&, const GBPingSummary&) {}
void GBZOPingDelegate::pingDidFailToSendPingWithSummary(GBZOPing&, const GBPingSummary&, const PingError&) {}
void GBZOPingDelegate::pingDidFailWithError(GBZOPing&, const PingError&) {}
void GBZOPingDelegate::pingDidTimeoutWithSummary(GBZOPing&, const GBPingSummary&) {}
void GBZOPingDelegate::pingReportPingSetupError(GBZOPing&, const PingError&) {}

}  // namespace vantorel
