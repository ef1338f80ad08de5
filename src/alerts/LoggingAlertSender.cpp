/*
 * Records alert requests instead of sending them. Each method writes one info line to the log
 * naming itself and its arguments; nothing is relayed and no state is kept between calls.
 */
#include "alerts/LoggingAlertSender.h"

#include <string>

namespace vantorel {

namespace {

std::string joined(const std::vector<std::string>& targets)
{
    std::string text;
    for (const std::string& target : targets) {
        if (!text.empty()) text += ", ";
        text += target;
    }
    return text;
}

// The value is wrapped without escaping, so an empty value shows as "" and a quote inside the
// value is written as it is.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

void LoggingAlertSender::sendNetworkRestoreEmailsTo(const pl::Array& targets, const RestoreEmailDetails& details)
{
    // Network restore targets are pl::Array records, so only their count is logged. Each date and
    // time are joined with a space into one quoted field.
    log_.info("Alert not sent (no alert controller): sendNetworkRestoreEmailsTo " + std::to_string(targets.size()) +
              " recipients, start " + quoted(details.startDate + " " + details.startTime) + ", restore " +
              quoted(details.restoreDate + " " + details.restoreTime) + ", failures " +
              std::to_string(details.failures) + ", duration " + quoted(details.outageDuration));
}

void LoggingAlertSender::sendFailureEmailsTo(const std::vector<std::string>& targets, const std::string& URL,
                                             const std::string& date, const std::string& time, std::int64_t failures)
{
    log_.info("Alert not sent (no alert controller): sendFailureEmailsTo [" + joined(targets) + "] URL " + quoted(URL) +
              " date " + quoted(date) + " time " + quoted(time) + " failures " + std::to_string(failures));
}

void LoggingAlertSender::sendURLrestoreEmailURLsTo(const std::vector<std::string>& targets, const std::string& URL,
                                                   const std::string& date, const std::string& time,
                                                   std::int64_t failures, const std::string& restoreDate,
                                                   const std::string& restoreTime, const std::string& outageDuration)
{
    log_.info("Alert not sent (no alert controller): sendURLrestoreEmailURLsTo [" + joined(targets) + "] URL " +
              quoted(URL) + " date " + quoted(date) + " time " + quoted(time) + " failures " +
              std::to_string(failures) + " restoreDate " + quoted(restoreDate) + " restoreTime " + quoted(restoreTime) +
              " outageDuration " + quoted(outageDuration));
}

void LoggingAlertSender::sendMobileOutageAlertsTo(const pl::Array& targets, const std::string& URL,
                                                  const std::string& date, const std::string& time,
                                                  std::int64_t failures, const std::string& outageMessage)
{
    // As with the network restore e-mails, only the number of mobile targets goes into the line,
    // not their records.
    log_.info("Alert not sent (no alert controller): sendMobileOutageAlertsTo " + std::to_string(targets.size()) +
              " targets URL " + quoted(URL) + " date " + quoted(date) + " time " + quoted(time) + " failures " +
              std::to_string(failures) + " outageMessage " + quoted(outageMessage));
}

}  // namespace vantorel
