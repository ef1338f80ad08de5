#pragma once

#include "alerts/OutageAlertSender.h"
#include "base/Logger.h"

namespace vantorel {

// Stands in for the alert controller until one sends: each call, with its arguments, becomes a
// line of the system log, so nothing a monitor decided to send goes unseen.
class LoggingAlertSender final : public OutageAlertSender {
public:
    explicit LoggingAlertSender(Logger& log) : log_(log) {}

    void sendNetworkRestoreEmailsTo(const pl::Array& targets, const RestoreEmailDetails& details) override;
    void sendFailureEmailsTo(const std::vector<std::string>& targets, const std::string& URL, const std::string& date,
                             const std::string& time, std::int64_t failures) override;
    void sendURLrestoreEmailURLsTo(const std::vector<std::string>& targets, const std::string& URL,
                                   const std::string& date, const std::string& time, std::int64_t failures,
                                   const std::string& restoreDate, const std::string& restoreTime,
                                   const std::string& outageDuration) override;
    void sendMobileOutageAlertsTo(const pl::Array& targets, const std::string& URL, const std::string& date,
                                  const std::string& time, std::int64_t failures,
                                  const std::string& outageMessage) override;

private:
    Logger& log_;
};

}  // namespace vantorel
