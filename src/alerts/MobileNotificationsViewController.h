#pragma once

// Interface draft shared by the alert controller, its pop-over and its tests. The implementation
// may refine it; the pop-over and the headless log rely on the roles below.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alerts/AlertOwner.h"
#include "alerts/OutageAlertSender.h"
#include "base/Date.h"
#include "plist/Value.h"

namespace vantorel {

// What the alert controller tells about its requests: the headless program writes each as an
// `alert:` line, metrics count them. Texts name the recipient or device name, never a key or token.
enum class AlertActivityKind { Queued, Sent, Acknowledged, Failed, Dropped, NotConfigured };

class AlertActivityListener {
public:
    virtual ~AlertActivityListener() = default;
    virtual void alertActivity(AlertActivityKind kind, const std::string& text) = 0;
};

// What the pop-over shows; the window implements it. Main thread.
class AlertsPopoverView {
public:
    virtual ~AlertsPopoverView() = default;
    // Lists, switches, labels or the loading animation changed: redraw from the controller.
    virtual void alertsStateChanged() = 0;
    // Select the e-mail (1) or mobile (0) segment.
    virtual void selectTab(int tag) = 0;
};

// The pop-over's state, read by the window when it redraws.
struct AlertsPopoverState {
    bool visible = false;
    std::string ownerTitle;
    std::vector<std::string> emailTargets;       // emailAlertTargetsForEditing
    pl::Array mobileTargets;                     // mobileAlertTargetsForEditing
    bool mobileSwitch = false, emailSwitch = false;
    std::string upperLabel;                      // "Select devices to receive alerts.", the animation, ...
    std::string updateLine;                      // "Target list refreshed: ..." / "No targets retrieved"
    // Empty while alerts are configured; else why nothing can be sent (shown in the pop-over).
    std::string configurationProblem;
};

// The alert controller: the e-mail relay queue, pushes to mobile devices, the registered device
// list and the pop-over's editing of one owner's recipients. Main thread only.
// (Constructor and services: see the implementation.)
class MobileNotificationsViewController : public OutageAlertSender {
public:
    // --- OutageAlertSender: the owners' alerts ------------------------------------------------
    // (sendNetworkRestoreEmailsTo, sendFailureEmailsTo, sendURLrestoreEmailURLsTo,
    //  sendMobileOutageAlertsTo)

    // --- Buttons ----------------------------------------------------------------------------
    void sendTestMobileAlert();
    void sendTestEmailAlert();

    // --- The pop-over ---------------------------------------------------------------------------
    void setView(AlertsPopoverView* view);
    const AlertsPopoverState& popoverState() const;
    // desiredTab: 1 for the e-mail check box or its label, else 0.
    void showAlertsPopupForDelegate(AlertOwner& owner, int desiredTab);
    // The entry field's text; ignored unless it looks like an address.
    void addEmailAddress(const std::string& text);
    void deleteEmailTarget(std::size_t row);
    void deleteMobileTarget(std::size_t row);
    void setSendStateOfMobileTarget(std::size_t row, bool on);
    void refreshTargets();
    void handleNotificationStateSlideSwitch(bool on);
    void handleEmailStateSlideSwitch(bool on);
    bool popoverShouldClose() const;
    // Hands the edits back to the owner.
    void popoverWillClose();
    // An owner going away (a monitor window closing) while it is current.
    void forgetOwner(AlertOwner& owner);

    // Every dialog text so far, one per line.
    const std::string& alertsErrorLogString() const;
};

}  // namespace vantorel
