/*
 * Gives PingError its readable form and supplies an empty default body for each delegate callback,
 * so a delegate overrides only the callbacks it needs.
 */
#include "ping/GBZOPingDelegate.h"

#include <system_error>

namespace vantorel {

std::string PingError::description() const
{
    // Set-up failures carry code 0, so their message is returned alone, with no system words
    // added.
    if (code == 0) return message;
    const std::string words = std::system_category().message(code);
    if (message.empty()) return words;
    // A message that already contains the system's words is kept as it is, so they are not
    // repeated in parentheses.
    if (message.find(words) != std::string::npos) return message;
    return message + " (" + words + ")";
}

void GBZOPingDelegate::pingDidSendPingWithSummary(GBZOPing&, const GBPingSummary&) {}
void GBZOPingDelegate::pingDidReceiveReplyWithSummary(GBZOPing&, const GBPingSummary&) {}
void GBZOPingDelegate::pingDidReceiveUnexpectedReplyWithSummary(GBZOPing&, const GBPingSummary&) {}
void GBZOPingDelegate::pingDidFailToSendPingWithSummary(GBZOPing&, const GBPingSummary&, const PingError&) {}
void GBZOPingDelegate::pingDidFailWithError(GBZOPing&, const PingError&) {}
void GBZOPingDelegate::pingDidTimeoutWithSummary(GBZOPing&, const GBPingSummary&) {}
void GBZOPingDelegate::pingReportPingSetupError(GBZOPing&, const PingError&) {}

}  // namespace vantorel
