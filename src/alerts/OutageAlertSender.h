#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plist/Value.h"

namespace vantorel {

// What a restore e-mail says about an outage that just ended.
struct RestoreEmailDetails {
    std::string computerName;
    std::string startDate, startTime;
    std::int32_t failures = 0;
    std::string restoreDate, restoreTime;
    std::string outageDuration;
};

// The alert controller as monitors reach it: the e-mails and mobile alerts that tell recipients an
// outage began or ended. Dates and times arrive as the texts the messages show.
class OutageAlertSender {
public:
    virtual ~OutageAlertSender() = default;

    // --- The Internet connection ------------------------------------------------------------------
    virtual void sendNetworkRestoreEmailsTo(const pl::Array& targets, const RestoreEmailDetails& details) = 0;

    // --- URL Monitors ---------------------------------------------------------------------------------
    virtual void sendFailureEmailsTo(const std::vector<std::string>& targets, const std::string& URL,
                                     const std::string& date, const std::string& time, std::int64_t failures) = 0;
    virtual void sendURLrestoreEmailURLsTo(const std::vector<std::string>& targets, const std::string& URL,
                                           const std::string& date, const std::string& time, std::int64_t failures,
                                           const std::string& restoreDate, const std::string& restoreTime,
                                           const std::string& outageDuration) = 0;
    // `targets`: the monitor's mobile targets with their selections.
    virtual void sendMobileOutageAlertsTo(const pl::Array& targets, const std::string& URL, const std::string& date,
                                          const std::string& time, std::int64_t failures,
                                          const std::string& outageMessage) = 0;
};

}  // namespace vantorel
