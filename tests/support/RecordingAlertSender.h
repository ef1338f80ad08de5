/*
 * A fake alert sender that keeps each alert it is asked to send, so tests can check who was to be
 * told and with what; nothing is sent. Network restore emails go into `calls` as target and
 * details pairs, in call order. The three per-URL alert kinds go into `urlAlerts`, one URLAlert
 * per call, told apart by `kind`.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "alerts/OutageAlertSender.h"

namespace vantorel::test {

// Records every call to the alert controller with its arguments.
class RecordingAlertSender final : public OutageAlertSender {
public:
    // One per-URL alert. Fields its kind does not carry stay empty or zero; for example, a failure
    // alert leaves the three restore fields and `outageMessage` empty.
    struct URLAlert {
        std::string kind;  // "failure", "restore" or "mobile"
        std::vector<std::string> targets;
        // Filled only by mobile alerts, which leave `targets` empty; the other two kinds fill
        // `targets` and leave this empty.
        pl::Array mobileTargets;
        std::string URL, date, time;
        std::int64_t failures = 0;
        std::string restoreDate, restoreTime, outageDuration, outageMessage;
    };

    void sendNetworkRestoreEmailsTo(const pl::Array& targets, const RestoreEmailDetails& details) override
    {
        // Network restores are kept apart from `urlAlerts`, so a test of them sees only these
        // calls.
        calls.emplace_back(targets, details);
    }
    void sendFailureEmailsTo(const std::vector<std::string>& targets, const std::string& URL, const std::string& date,
                             const std::string& time, std::int64_t failures) override
    {
        urlAlerts.push_back(URLAlert{"failure", targets, {}, URL, date, time, failures, {}, {}, {}, {}});
    }
    void sendURLrestoreEmailURLsTo(const std::vector<std::string>& targets, const std::string& URL,
                                   const std::string& date, const std::string& time, std::int64_t failures,
                                   const std::string& restoreDate, const std::string& restoreTime,
                                   const std::string& outageDuration) override
    {
        urlAlerts.push_back(
            URLAlert{"restore", targets, {}, URL, date, time, failures, restoreDate, restoreTime, outageDuration, {}});
    }
    void sendMobileOutageAlertsTo(const pl::Array& targets, const std::string& URL, const std::string& date,
                                  const std::string& time, std::int64_t failures,
                                  const std::string& outageMessage) override
    {
        // Mobile targets go into `mobileTargets`, and the message goes into the last field.
        urlAlerts.push_back(URLAlert{"mobile", {}, targets, URL, date, time, failures, {}, {}, {}, outageMessage});
    }

    std::vector<std::pair<pl::Array, RestoreEmailDetails>> calls;
    std::vector<URLAlert> urlAlerts;
};

}  // namespace vantorel::test
