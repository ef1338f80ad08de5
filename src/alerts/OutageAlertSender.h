#pragma once

#include <cstdint>
#include <string>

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

// Sends the e-mails that tell alert recipients an outage has ended.
class OutageAlertSender {
public:
    virtual ~OutageAlertSender() = default;
    virtual void sendNetworkRestoreEmailsTo(const pl::Array& targets, const RestoreEmailDetails& details) = 0;
};

}  // namespace vantorel
