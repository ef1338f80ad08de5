#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alerts/AlertOwner.h"
#include "alerts/AlertServerClient.h"
#include "alerts/AlertSettings.h"
#include "alerts/OutageAlertSender.h"
#include "alerts/PushServiceClient.h"
#include "base/Date.h"
#include "base/Logger.h"
#include "base/ObserverList.h"
#include "platform/Dialogs.h"
#include "platform/HttpClient.h"
#include "platform/RunLoop.h"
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
    std::vector<std::string> emailTargets;  // emailAlertTargetsForEditing
    pl::Array mobileTargets;  // mobileAlertTargetsForEditing
    bool mobileSwitch = false, emailSwitch = false;
    std::string upperLabel;  // "Select devices to receive alerts.", the animation, ...
    std::string updateLine;  // "Target list refreshed: ..." / "No targets retrieved"
    // Empty while alerts are configured; else why nothing can be sent (shown in the pop-over).
    std::string configurationProblem;
};

// What the controller works with.
struct AlertServices {
    RunLoop& runLoop;
    HttpClient& http;
    Dialogs& dialogs;
    Logger& log;
    AlertSettings& settings;
    // A number from 0 to 999 for each push key request; none: a random one.
    std::function<int()> randomNumber = {};
};

// The alert controller: the e-mail relay queue, pushes to mobile devices, the registered device
// list and the pop-over's editing of one owner's recipients. Main thread only.
//
// Rules of this implementation:
// - Nothing is sent anywhere while the alert server URL is unset. An alert asked for then is not
//   queued (there is nowhere to send it): each recipient or device gets a NotConfigured activity
//   line "alerts are not configured: ...". Pushes also need the push service URL and server key.
//   Requests already queued (from an earlier run) stay queued; sending them waits for the next
//   start with a usable server.
// - The e-mail queue is written to the preferences whenever requests join it and after every
//   acknowledged request, so a crash loses no queued alert. At start the queue is read back,
//   entries that are not alert e-mail requests are dropped, and sending starts 20 s later.
// - Pushes go to the given devices whose "sendState" is on (on when absent): a user who unticks
//   a device expects no pushes there. A new push replaces the one under way (its title, body,
//   devices and position). One push timer runs at a time, so the key retries (5 s, or the key
//   back-off after a failed key request) never fork the chain. A chain with no devices left ends
//   without asking for a key.
// - The push body is JSON with the token, title and body escaped as JSON strings.
// - Until the first device list arrives, the server's list is the stored one, so an owner's
//   deselections survive the first opening of the pop-over.
// - A test e-mail counts its own failures: dialog 3 comes at the fourth failure after the test.
class MobileNotificationsViewController final : public OutageAlertSender {
public:
    static constexpr std::size_t kEmailQueueLimit = 20;
    static constexpr double kQueuedEmailStartDelay = 20.0;
    static constexpr double kNoKeyWait = 5.0;
    static constexpr double kBetweenDevices = 0.1;
    static constexpr double kLoadingAnimationInterval = 0.2;

    explicit MobileNotificationsViewController(AlertServices services);
    ~MobileNotificationsViewController() override;
    MobileNotificationsViewController(const MobileNotificationsViewController&) = delete;
    MobileNotificationsViewController& operator=(const MobileNotificationsViewController&) = delete;

    // Every request's activity, for as long as the handle lives.
    [[nodiscard]] ObserverHandle addActivityListener(AlertActivityListener& listener)
    {
        return activityListeners_.add(listener);
    }

    // --- OutageAlertSender: the owners' alerts ------------------------------------------------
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

    // --- Buttons ----------------------------------------------------------------------------
    void sendTestMobileAlert();
    void sendTestEmailAlert();

    // --- The pop-over ---------------------------------------------------------------------------
    void setView(AlertsPopoverView* view) { view_ = view; }
    const AlertsPopoverState& popoverState() const { return state_; }
    // desiredTab: 1 for the e-mail check box or its label, else 0.
    void showAlertsPopupForDelegate(AlertOwner& owner, int desiredTab);
    // The entry field's text; ignored unless it looks like an address.
    void addEmailAddress(const std::string& text);
    void deleteEmailTarget(std::size_t row);
    void deleteMobileTarget(std::size_t row);
    void setSendStateOfMobileTarget(std::size_t row, bool on);
    void refreshTargets() { retrieveTargetsForID(); }
    void handleNotificationStateSlideSwitch(bool on);
    void handleEmailStateSlideSwitch(bool on);
    bool popoverShouldClose() const { return !showingAlertDialog; }
    // Hands the edits back to the owner.
    void popoverWillClose();
    // An owner going away (a monitor window closing) while it is current.
    void forgetOwner(AlertOwner& owner);
    AlertOwner* currentDelegate() const { return currentDelegate_; }

    // Every dialog text so far, one per line.
    const std::string& alertsErrorLogString() const { return alertsErrorLogString_; }

    // --- The e-mail requests: one per recipient ----------------------------------------------
    std::vector<std::string> generateTestEmailURLsTo(const std::vector<std::string>& recipients) const;
    std::vector<std::string> generateFailureEmailURLsTo(const std::vector<std::string>& recipients,
                                                        const std::string& URL, const std::string& date,
                                                        const std::string& time, std::int64_t failures) const;
    std::vector<std::string> generateURLrestoreEmailURLsTo(const std::vector<std::string>& recipients,
                                                           const std::string& URL, const std::string& date,
                                                           const std::string& time, std::int64_t failures,
                                                           const std::string& restoreDate,
                                                           const std::string& restoreTime,
                                                           const std::string& outageDuration) const;
    std::vector<std::string> generateNetworkRestoreURLsTo(const std::vector<std::string>& recipients,
                                                          const RestoreEmailDetails& details) const;
    static std::string constructTestEmailURLTo(const std::string& recipient);
    static std::string constructFailureEmailURLTo(const std::string& recipient, const std::string& URL,
                                                  const std::string& date, const std::string& time,
                                                  std::int64_t failures);
    static std::string constructURLRestoredURLTo(const std::string& recipient, const std::string& URL,
                                                 const std::string& date, const std::string& time,
                                                 std::int64_t failures, const std::string& restoreDate,
                                                 const std::string& restoreTime, const std::string& outageDuration);
    static std::string constructNetworkRestoredURLTo(const std::string& recipient, const RestoreEmailDetails& details);
    // A URL Monitor's URL as its e-mails carry it: without "https://" (any case), or without
    // "http://" when it has no "https://"; URLs of 9 characters or fewer as they are.
    static std::string urlWithoutScheme(const std::string& URL);
    // The push texts.
    static std::string pushTitle(const std::string& URL);
    static std::string pushBody(const std::string& URL, const std::string& date, const std::string& time,
                                std::int64_t failures, const std::string& outageMessage);

    // Appends the requests unless the queue holds kEmailQueueLimit or more; starts the send chain.
    void enqueueEmailAlertURLs(const std::vector<std::string>& targets);
    void sendNextAlertEmail();
    // Error and result dialogs 1 to 4 (any other code: the general text).
    void displayMobileAlertsErrorDialogCode(int code);
    static std::string dialogText(int code);
    // The device list: the server's list with each known device's selection.
    void retrieveTargetsForID();
    void reconcileTargetLists(const pl::Array& previous);
    void updateFBK();

    // --- State (read by tests and the window) -------------------------------------------------
    const std::vector<std::string>& emailAlertsSendQueue() const { return emailAlertsSendQueue_; }
    const pl::Array& currentVRP_RegisteredMobileAlertTargets() const { return registeredTargets_; }
    const pl::Array& mobileAlertTargetsForSending() const { return mobileAlertTargetsForSending_; }
    std::int64_t currentSubscriberIndex() const { return currentSubscriberIndex_; }
    double emailSendFailBackOffInterval() const { return emailSendFailBackOffInterval_; }
    std::int64_t emailSendFailures() const { return emailSendFailures_; }
    double retrieveFBK_ExponentialBackOffInterval() const { return retrieveFBKBackOff_; }
    std::int64_t numberOfFbkRetrievalAttempts() const { return fbkAttempts_; }
    double retrieveTargetsExponentialBackOffInterval() const { return retrieveTargetsBackOff_; }
    bool emailAlertsSendingInProgress() const { return emailAlertsSendingInProgress_; }
    bool mobileAlertsSendingInProgress() const { return pushTimer_ != nullptr; }
    bool notifyUserOfMailSendTestResultViaDialog() const { return notifyUserOfMailSendTestResult_; }
    bool hasPushKey() const { return fbk_.has_value(); }
    bool showingAlertDialog = false;

    // Why nothing can be sent now: e-mail (the alert server), pushes (also the push service),
    // the device list (also the account). Empty when it can.
    std::string emailConfigurationProblem() const;
    std::string pushConfigurationProblem() const;
    std::string deviceListConfigurationProblem() const;
    // All of the above, each once, for the pop-over.
    std::string configurationProblems() const;

private:
    void activity(AlertActivityKind kind, const std::string& text);
    void notConfigured(const std::string& what, const std::string& problem);
    void queueEmails(const std::vector<std::string>& targets);
    void storeEmailQueue();
    void emailSent(const AlertServerReply& reply);
    void emailSendFailureTasks(const AlertServerReply& reply);
    void scheduleEmail(double delay);
    void startSendingMobileAlerts();
    void pushSendLoop();
    void schedulePush(double delay);
    void sendPushNotification(const pl::Dict& target, const std::string& title, const std::string& body);
    void targetsRetrieved(const AlertServerReply& reply);
    void successfulDeviceListRetrieval();
    void stopLoadingAnimation();
    void setUpdateLine();
    void storeEditingTargets();
    void changed();
    int nextRandomNumber();

    AlertServices services_;
    AlertServerClient server_;
    PushServiceClient push_;
    ObserverList<AlertActivityListener> activityListeners_;
    AlertsPopoverView* view_ = nullptr;
    AlertOwner* currentDelegate_ = nullptr;
    AlertsPopoverState state_;

    // E-mail.
    std::vector<std::string> emailAlertsSendQueue_;
    bool emailAlertsSendingInProgress_ = false;
    double emailSendFailBackOffInterval_ = 1.0;
    std::int64_t emailSendFailures_ = 0;
    bool notifyUserOfMailSendTestResult_ = false;
    std::unique_ptr<AlertServerRequest> emailRequest_;
    std::unique_ptr<Timer> emailTimer_;

    // Pushes.
    std::optional<std::string> fbk_;
    bool fbkUpdateInProgress_ = false;
    std::int64_t fbkAttempts_ = 0;
    double retrieveFBKBackOff_ = 1.0;
    std::unique_ptr<AlertServerRequest> fbkRequest_;
    pl::Array mobileAlertTargetsForSending_;
    std::string notificationTitle_, notificationBody_;
    std::int64_t currentSubscriberIndex_ = 0;
    std::unique_ptr<Timer> pushTimer_;
    std::map<std::uint64_t, std::unique_ptr<HttpRequestHandle>> pushRequests_;
    std::vector<std::uint64_t> finishedPushes_;
    std::uint64_t nextPushId_ = 0;

    // The device list.
    pl::Array registeredTargets_;
    double retrieveTargetsBackOff_ = 1.0;
    std::unique_ptr<AlertServerRequest> targetsRequest_;
    std::unique_ptr<Timer> targetsRetryTimer_;
    std::unique_ptr<Timer> loadingTimer_;
    int alternatingLoadingMessageState_ = 0;
    std::string labelBeforeLoading_;

    std::string alertsErrorLogString_;
    std::function<int()> random_;
};

}  // namespace vantorel
