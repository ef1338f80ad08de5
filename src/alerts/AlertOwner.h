#pragma once

#include <string>
#include <vector>

#include "plist/Value.h"

namespace vantorel {

// Whoever keeps a set of alert recipients and switches: the application controller for the
// Internet connection, and every URL Monitor for its own server or device. The alerts pop-over
// edits one owner at a time and hands the edits back when it closes. Main thread only.
class AlertOwner {
public:
    virtual ~AlertOwner() = default;

    // A title for the pop-over ("Internet connection", or the monitor's window title).
    virtual std::string alertOwnerTitle() const = 0;

    // The owner's lists and switches as they stand.
    virtual std::vector<std::string> emailAlertTargets() const = 0;
    // Mobile target records: "name", "token", "sendState" (YES when absent).
    virtual pl::Array mobileAlertTargetsWithSelections() const = 0;
    virtual bool emailAlertSendState() const = 0;
    virtual bool mobileAlertSendState() const = 0;

    // The pop-over closed: the edited lists with the switches.
    virtual void setMobileAlertTargets(pl::Array targets, bool sendState) = 0;
    virtual void setEmailAlertTargets(std::vector<std::string> targets, bool sendState) = 0;
    // A switch of the pop-over moved.
    virtual void setMobileAlertSwitchState(bool on) = 0;
    virtual void setEmailAlertSwitchState(bool on) = 0;
};

}  // namespace vantorel
