/*
 * Drives the alert pop-over and the sending of outage, restore and test alerts through the alert
 * server. E-mail alerts become request targets in a queue that is mirrored into settings and sent
 * one at a time on run-loop timers: success sends the next after a second, failure retries the
 * same request after a doubled delay. Pushes go to selected devices one by one on a timer, once a
 * push key is held in memory or settings or has been fetched from the server. The device list
 * comes from the server and is merged with the owner's per-device send selections in state_, which
 * the view reads after each changed(). Every entry point that asserts runs on the run loop's main
 * thread.
 */
#include "alerts/MobileNotificationsViewController.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <utility>

#include "alerts/AlertServerRequests.h"
#include "base/AlertDateText.h"
#include "base/LocalTime.h"
#include "base/MainThreadCheck.h"

namespace vantorel {

namespace {

// Shown above the device list when it is idle; a device list reply that succeeds restores it.
constexpr const char* kSelectDevicesLabel = "Select devices to receive alerts.";
constexpr const char* kFailedToReachServerLabel = "Failed to reach server.";
// Frames of the loading animation in the upper label, cycled in order by the repeating loading
// timer.
constexpr const char* kLoadingLabels[4] = {
    "Asking server for targets -    \xF0\x9F\x93\xA1",
    "Asking server for targets  -   \xF0\x9F\x93\xA1",
    "Asking server for targets   -  \xF0\x9F\x93\xA1",
    "Asking server for targets    - \xF0\x9F\x93\xA1",
};

// Formats a delay with "%g", so 2.0 prints as "2" and 0.5 as "0.5"; large values switch to
// exponent form, such as 2097152 as "2.09715e+06".
std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A reason as a sentence of its own, so that "Retrying in ..." can follow it.
std::string sentence(const std::string& reason)
{
    // An empty reason stays empty, so a failure line reads "failed:  Retrying in ..." instead of
    // gaining a lone period.
    if (reason.empty() || reason.ends_with('.')) return reason;
    return reason + ".";
}

// Counts characters, not bytes: "é" is two UTF-8 bytes but counts as 1, which keeps the length
// checks in pushBody and addEmailAddress from treating accented text as longer.
std::size_t characterCount(const std::string& text)
{
    // UTF-8: every byte but continuation bytes starts a character.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Turns "%XX" sequences into the byte they encode, as in query strings; a '%' without two hex
// digits after it, such as a trailing "%4", is copied unchanged.
std::string percentDecoded(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // The two hex digits parse in base 16, so "%40" yields '@'; the index then skips both
            // digits.
            decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// "URL Monitor outage e-mail to ann@example.org": what a queued request is, for activity lines.
std::string describeEmailTarget(const std::string& target)
{
    // The path prefix picks the kind; no known prefix leaves plain "e-mail". The recipient is then
    // read from the "r=" field of the query.
    std::string kind = "e-mail";
    if (target.starts_with("/tfsm.php")) kind = "test e-mail";
    if (target.starts_with("/ufsm.php")) kind = "URL Monitor outage e-mail";
    if (target.starts_with("/srsm.php")) kind = "URL Monitor restore e-mail";
    if (target.starts_with("/nrsm.php")) kind = "connection restore e-mail";
    const std::size_t query = target.find('?');
    if (query == std::string::npos) return kind;
    std::string_view rest = std::string_view(target).substr(query + 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find('&');
        const std::string_view field = rest.substr(0, end);
        if (field.starts_with("r=")) return kind + " to " + percentDecoded(field.substr(2));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return kind;
}

// A device record's "name" when it is a non-empty string; anything else gets a fixed wording so
// activity lines always name something.
std::string deviceName(const pl::Value& target)
{
    if (const pl::Dict* record = target.asDict())
        if (const auto it = record->find("name"); it != record->end())
            if (const std::string* name = it->second.asString(); name && !name->empty()) return *name;
    return "a device without a name";
}

// Null when the value is not a dictionary, has no "token" key, or the token is not a string;
// pushSendLoop skips devices for which it is null.
const std::string* tokenOf(const pl::Value& target)
{
    if (const pl::Dict* record = target.asDict())
        if (const auto it = record->find("token"); it != record->end()) return it->second.asString();
    return nullptr;
}

// "sendState", on when absent.
bool sendStateOf(const pl::Value& target)
{
    if (const pl::Dict* record = target.asDict())
        if (const auto it = record->find("sendState"); it != record->end())
            return it->second.boolValue().value_or(true);
    return true;
}

std::string replacedIgnoringCase(const std::string& text, std::string_view what)
{
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        // A match is only possible while what still fits in the remaining text.
        bool match = i + what.size() <= text.size();
        for (std::size_t j = 0; match && j < what.size(); ++j)
            match = std::tolower(static_cast<unsigned char>(text[i + j])) == what[j];
        if (match) {
            i += what.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

// Removes every exact, case-sensitive occurrence of what by copying the spans between matches.
std::string replaced(const std::string& text, std::string_view what)
{
    std::string result;
    std::size_t start = 0;
    // Each search resumes after the previous match, so removed text is never searched again.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, start)) {
        result.append(text, start, at - start);
        start = at + what.size();
    }
    result.append(text, start);
    return result;
}

}  // namespace

// Builds the alert-server client and the push client from the same services, sets up a random
// source, restores the stored device list and e-mail queue, and starts sending any queued e-mail.
MobileNotificationsViewController::MobileNotificationsViewController(AlertServices services)
    : services_(std::move(services)), server_(services_.http, services_.runLoop, services_.settings),
      push_(services_.http, services_.settings)
{
    // An injected random source replaces the default engine, which is seeded once and yields 0 to
    // 999.
    if (services_.randomNumber) {
        random_ = services_.randomNumber;
    } else {
        random_ = [engine = std::make_shared<std::mt19937>(std::random_device{}())] {
            return std::uniform_int_distribution<int>(0, 999)(*engine);
        };
    }
    // The device list as last stored; until the server answers it is also the server's list, so
    // the first opening of the pop-over keeps the owners' selections.
    state_.mobileTargets = services_.settings.notificationTargetList();
    // Stored entries carry the owners' "sendState"; the copy kept as the registered list has it
    // removed, as a list from the server would lack it.
    for (const pl::Value& target : state_.mobileTargets) {
        if (const pl::Dict* record = target.asDict()) {
            pl::Dict plain = *record;
            plain.erase("sendState");
            registeredTargets_.emplace_back(std::move(plain));
        }
    }
    state_.upperLabel = kSelectDevicesLabel;
    setUpdateLine();
    // Computed after the update line so the pop-over shows configuration trouble from the first
    // display.
    state_.configurationProblem = configurationProblems();

    bool dropped = false;
    // Only stored strings that are alert e-mail requests survive; anything else is dropped and
    // logged.
    for (const pl::Value& entry : services_.settings.emailAlertsSendQueue()) {
        const std::string* target = entry.asString();
        if (target && isEmailTarget(*target)) {
            emailAlertsSendQueue_.push_back(*target);
        } else {
            dropped = true;
            services_.log.warning("alert: dropped a queued request that is not an alert e-mail");
        }
    }
    // Rewrites the stored queue only when something was dropped, so the dropped entries are not
    // read again on the next start.
    if (dropped) storeEmailQueue();
    // Queued requests left from an earlier run start after kQueuedEmailStartDelay, unless sending
    // has already begun by then.
    if (!emailAlertsSendQueue_.empty())
        emailTimer_ = services_.runLoop.scheduleTimer(kQueuedEmailStartDelay, false, [this] {
            if (!emailAlertsSendingInProgress_) sendNextAlertEmail();
        });
}

MobileNotificationsViewController::~MobileNotificationsViewController() = default;

// --- Activity ----------------------------------------------------------------------------------------

void MobileNotificationsViewController::activity(AlertActivityKind kind, const std::string& text)
{
    // Failures, drops and configuration gaps also reach the log as warnings; every kind reaches
    // the listeners.
    if (kind == AlertActivityKind::Failed || kind == AlertActivityKind::Dropped ||
        kind == AlertActivityKind::NotConfigured)
        services_.log.warning("alert: " + text);
    activityListeners_.notify([&](AlertActivityListener& listener) { listener.alertActivity(kind, text); });
}

void MobileNotificationsViewController::notConfigured(const std::string& what, const std::string& problem)
{
    activity(AlertActivityKind::NotConfigured, "alerts are not configured: " + what + " not sent (" + problem + ")");
}

std::string MobileNotificationsViewController::emailConfigurationProblem() const
{
    return server_.configurationProblem();
}

std::string MobileNotificationsViewController::pushConfigurationProblem() const
{
    // The push key comes from the alert server.
    if (std::string problem = emailConfigurationProblem(); !problem.empty()) return problem;
    return push_.configurationProblem();
}

// Joins the distinct problems with single spaces. An e-mail server problem is also what
// deviceListConfigurationProblem returns first, so the substring check keeps it from appearing
// twice.
std::string MobileNotificationsViewController::configurationProblems() const
{
    std::string problems;
    for (const std::string& problem :
         {emailConfigurationProblem(), push_.configurationProblem(), deviceListConfigurationProblem()})
        if (!problem.empty() && problems.find(problem) == std::string::npos)
            problems += (problems.empty() ? "" : " ") + problem;
    return problems;
}

// The device list needs both a usable alert server and an account address to ask about.
std::string MobileNotificationsViewController::deviceListConfigurationProblem() const
{
    if (std::string problem = emailConfigurationProblem(); !problem.empty()) return problem;
    if (services_.settings.alertAccountEmail().empty())
        return "The alert account is not configured (the setting \"alertAccountEmail\" is empty).";
    return {};
}

// --- E-mail requests -------------------------------------------------------------------------------------

std::string MobileNotificationsViewController::urlWithoutScheme(const std::string& URL)
{
    // URLs of 9 characters or fewer are returned as they are.
    if (URL.size() <= 9) return URL;
    std::string withoutHttps = replacedIgnoringCase(URL, "https://");
    if (withoutHttps != URL) return withoutHttps;
    return replaced(URL, "http://");
}

std::string MobileNotificationsViewController::constructTestEmailURLTo(const std::string& recipient)
{
    return testEmailTarget(recipient);
}

std::string MobileNotificationsViewController::constructFailureEmailURLTo(const std::string& recipient,
                                                                          const std::string& URL,
                                                                          const std::string& date,
                                                                          const std::string& time,
                                                                          std::int64_t failures)
{
    return failureEmailTarget(recipient, urlWithoutScheme(URL), date, time, failures);
}

std::string MobileNotificationsViewController::constructURLRestoredURLTo(
    const std::string& recipient, const std::string& URL, const std::string& date, const std::string& time,
    std::int64_t failures, const std::string& restoreDate, const std::string& restoreTime,
    const std::string& outageDuration)
{
    return urlRestoreEmailTarget(recipient, urlWithoutScheme(URL), date, time, failures, restoreDate, restoreTime,
                                 outageDuration);
}

std::string MobileNotificationsViewController::constructNetworkRestoredURLTo(const std::string& recipient,
                                                                             const RestoreEmailDetails& details)
{
    return networkRestoreEmailTarget(recipient, details.computerName, details.startDate, details.startTime,
                                     details.failures, details.restoreDate, details.restoreTime,
                                     details.outageDuration);
}

std::vector<std::string> MobileNotificationsViewController::generateTestEmailURLsTo(
    const std::vector<std::string>& recipients) const
{
    std::vector<std::string> targets;
    for (const std::string& recipient : recipients) targets.push_back(constructTestEmailURLTo(recipient));
    return targets;
}

std::vector<std::string> MobileNotificationsViewController::generateFailureEmailURLsTo(
    const std::vector<std::string>& recipients, const std::string& URL, const std::string& date,
    const std::string& time, std::int64_t failures) const
{
    std::vector<std::string> targets;
    for (const std::string& recipient : recipients)
        targets.push_back(constructFailureEmailURLTo(recipient, URL, date, time, failures));
    return targets;
}

std::vector<std::string> MobileNotificationsViewController::generateURLrestoreEmailURLsTo(
    const std::vector<std::string>& recipients, const std::string& URL, const std::string& date,
    const std::string& time, std::int64_t failures, const std::string& restoreDate, const std::string& restoreTime,
    const std::string& outageDuration) const
{
    std::vector<std::string> targets;
    for (const std::string& recipient : recipients)
        targets.push_back(
            constructURLRestoredURLTo(recipient, URL, date, time, failures, restoreDate, restoreTime, outageDuration));
    return targets;
}

std::vector<std::string> MobileNotificationsViewController::generateNetworkRestoreURLsTo(
    const std::vector<std::string>& recipients, const RestoreEmailDetails& details) const
{
    std::vector<std::string> targets;
    for (const std::string& recipient : recipients)
        targets.push_back(constructNetworkRestoredURLTo(recipient, details));
    return targets;
}

// Only string entries of the target array become recipients; other values are skipped silently.
void MobileNotificationsViewController::sendNetworkRestoreEmailsTo(const pl::Array& targets,
                                                                   const RestoreEmailDetails& details)
{
    std::vector<std::string> recipients;
    for (const pl::Value& target : targets)
        if (const std::string* address = target.asString()) recipients.push_back(*address);
    enqueueEmailAlertURLs(generateNetworkRestoreURLsTo(recipients, details));
}

void MobileNotificationsViewController::sendFailureEmailsTo(const std::vector<std::string>& targets,
                                                            const std::string& URL, const std::string& date,
                                                            const std::string& time, std::int64_t failures)
{
    enqueueEmailAlertURLs(generateFailureEmailURLsTo(targets, URL, date, time, failures));
}

void MobileNotificationsViewController::sendURLrestoreEmailURLsTo(const std::vector<std::string>& targets,
                                                                  const std::string& URL, const std::string& date,
                                                                  const std::string& time, std::int64_t failures,
                                                                  const std::string& restoreDate,
                                                                  const std::string& restoreTime,
                                                                  const std::string& outageDuration)
{
    enqueueEmailAlertURLs(
        generateURLrestoreEmailURLsTo(targets, URL, date, time, failures, restoreDate, restoreTime, outageDuration));
}

// --- The e-mail queue --------------------------------------------------------------------------------------

void MobileNotificationsViewController::enqueueEmailAlertURLs(const std::vector<std::string>& targets)
{
    // An empty batch is ignored before any configuration check, so it produces no activity lines.
    VANTOREL_ASSERT_MAIN_THREAD(services_.runLoop);
    if (targets.empty()) return;
    // With the server unusable, each request is reported as not configured and nothing is queued.
    if (const std::string problem = emailConfigurationProblem(); !problem.empty()) {
        for (const std::string& target : targets) notConfigured(describeEmailTarget(target), problem);
        return;
    }
    // The limit is checked before appending and the batch is taken whole, so a batch of 5 arriving
    // with one place left still goes in and leaves the queue 4 past the limit; a full queue drops
    // the whole batch.
    if (emailAlertsSendQueue_.size() < kEmailQueueLimit) {
        emailAlertsSendQueue_.insert(emailAlertsSendQueue_.end(), targets.begin(), targets.end());
        // Stored before anyone hears "queued": a request reported queued survives a kill.
        storeEmailQueue();
        for (const std::string& target : targets)
            activity(AlertActivityKind::Queued, "queued " + describeEmailTarget(target));
    } else {
        for (const std::string& target : targets)
            activity(AlertActivityKind::Dropped, "dropped " + describeEmailTarget(target) + ": " +
                                                     std::to_string(emailAlertsSendQueue_.size()) +
                                                     " requests are waiting");
    }
    // Starts sending when idle, even after a drop, so a waiting queue keeps moving.
    if (!emailAlertsSendingInProgress_) sendNextAlertEmail();
}

// Rewrites the whole stored queue from memory; called after every change that adds to or removes
// from the queue.
void MobileNotificationsViewController::storeEmailQueue()
{
    pl::Array queue;
    for (const std::string& target : emailAlertsSendQueue_) queue.emplace_back(target);
    services_.settings.storeEmailAlertsSendQueue(queue);
}

void MobileNotificationsViewController::scheduleEmail(double delay)
{
    emailTimer_ = services_.runLoop.scheduleTimer(delay, false, [this] { sendNextAlertEmail(); });
}

// Sends the request at the front of the queue. The request stays queued until the server
// acknowledges it, so a failure retries the same request and a kill before the acknowledgement
// keeps it stored.
void MobileNotificationsViewController::sendNextAlertEmail()
{
    VANTOREL_ASSERT_MAIN_THREAD(services_.runLoop);
    // The timer that led here has fired; clearing it lets a later scheduleEmail set a new one.
    emailTimer_.reset();
    // An empty queue ends the sending run, so the next enqueue starts a new one.
    if (emailAlertsSendQueue_.empty()) {
        emailAlertsSendingInProgress_ = false;
        return;
    }
    if (const std::string problem = emailConfigurationProblem(); !problem.empty()) {
        // The requests stay queued for a start with a usable server.
        emailAlertsSendingInProgress_ = false;
        notConfigured(std::to_string(emailAlertsSendQueue_.size()) + " queued e-mail requests", problem);
        return;
    }
    emailAlertsSendingInProgress_ = true;
    const std::string& target = emailAlertsSendQueue_.front();
    activity(AlertActivityKind::Sent, "sending " + describeEmailTarget(target));
    // The handle is kept in emailRequest_ while the request is in flight; the reply chooses
    // between the success and retry paths.
    emailRequest_ = server_.sendEmailRequest(target, [this](const AlertServerReply& reply) {
        if (reply.succeeded)
            emailSent(reply);
        else
            emailSendFailureTasks(reply);
    });
}

void MobileNotificationsViewController::emailSent(const AlertServerReply&)
{
    const std::string description = describeEmailTarget(emailAlertsSendQueue_.front());
    // Removed only now that the server has acknowledged it, and stored right after so the
    // acknowledged request is not sent again after a restart.
    emailAlertsSendQueue_.erase(emailAlertsSendQueue_.begin());
    // A success resets the delay, so the next queued request goes after 1 s and a later failure
    // starts its retries at 2 s.
    emailSendFailBackOffInterval_ = 1.0;
    storeEmailQueue();
    activity(AlertActivityKind::Acknowledged, description + " relayed");
    if (!emailAlertsSendQueue_.empty())
        scheduleEmail(emailSendFailBackOffInterval_);
    else
        emailAlertsSendingInProgress_ = false;
    // A pending test result is shown on the next successful send, and only once.
    if (notifyUserOfMailSendTestResult_) {
        notifyUserOfMailSendTestResult_ = false;
        displayMobileAlertsErrorDialogCode(2);
    }
}

void MobileNotificationsViewController::emailSendFailureTasks(const AlertServerReply& reply)
{
    // Doubling before use makes the retries after a reset 2, 4, 8, 16 s and so on; the failed
    // request stays at the front.
    emailSendFailBackOffInterval_ *= 2.0;
    ++emailSendFailures_;
    activity(AlertActivityKind::Failed, describeEmailTarget(emailAlertsSendQueue_.front()) + " failed: " + sentence(reply.error) +
                                            " Retrying in " + seconds(emailSendFailBackOffInterval_) + " s.");
    scheduleEmail(emailSendFailBackOffInterval_);
    // The failure dialog appears on exactly the fourth failure counted since sendTestEmailAlert
    // reset the count, and only when a test result is still owed.
    if (emailSendFailures_ == 4 && notifyUserOfMailSendTestResult_) {
        notifyUserOfMailSendTestResult_ = false;
        displayMobileAlertsErrorDialogCode(3);
    }
}

// Queues a test e-mail to each recipient in the pop-over, with fresh backoff and failure counts,
// so the test's result dialogs follow this run.
void MobileNotificationsViewController::sendTestEmailAlert()
{
    VANTOREL_ASSERT_MAIN_THREAD(services_.runLoop);
    emailSendFailBackOffInterval_ = 1.0;
    emailSendFailures_ = 0;
    // Without recipients nothing is queued and the owner is told at once.
    if (state_.emailTargets.empty()) {
        notifyUserOfMailSendTestResult_ = false;
        displayMobileAlertsErrorDialogCode(4);
        return;
    }
    // Nothing will answer a test that could not be queued.
    notifyUserOfMailSendTestResult_ = emailConfigurationProblem().empty();
    enqueueEmailAlertURLs(generateTestEmailURLsTo(state_.emailTargets));
}

// --- Dialogs --------------------------------------------------------------------------------------------------

std::string MobileNotificationsViewController::dialogText(int code)
{
    // Maps a dialog code to its text: 1 push key missing, 2 test e-mail relayed, 3 relay
    // unreachable, 4 no recipients; any other code gives the general wording.
    switch (code) {
    case 1:
        return "Alerts auth key not retrieved from VRP server.  The program will keep trying.  Mobile alerts cannot be "
               "sent yet.  You may want to check your internet connection.";
    case 2:
        return "The test email was successfully relayed by the VRP mail relay server.  If you don't see your test "
               "email, check your spam/junk email folder.";
    case 3: return "The VRP mail relay server could not be reached.  Please check your connection.";
    case 4: return "No email addresses entered.  Please add at least one email address to the recipient list.";
    default:
        return "Mobile alerts cannot be sent now.  The program will keep trying to get the required information from "
               "the VRP server.";
    }
}

void MobileNotificationsViewController::displayMobileAlertsErrorDialogCode(int code)
{
    const std::string text = dialogText(code);
    // Keeps every dialog text shown, one per line, in alertsErrorLogString_.
    if (!alertsErrorLogString_.empty()) alertsErrorLogString_ += "\n";
    alertsErrorLogString_ += text;
    AlertRequest alert;
    alert.messageText = text;
    alert.buttons = {"OK"};
    // showingAlertDialog is set for the duration of the runModalAlert call.
    showingAlertDialog = true;
    services_.dialogs.runModalAlert(alert);
    showingAlertDialog = false;
}

// --- Pushes ------------------------------------------------------------------------------------------------------

std::string MobileNotificationsViewController::pushTitle(const std::string& URL)
{
    return "OUTAGE NOTIFICATION: " + URL;
}

std::string MobileNotificationsViewController::pushBody(const std::string& URL, const std::string& date,
                                                        const std::string& time, std::int64_t failures,
                                                        const std::string& outageMessage)
{
    const std::string facts = "at " + time + " on " + date + ", Vantorel detected " + std::to_string(failures) +
                              " consecutive request failures when trying to reach: \n\n" + URL;
    // A message of fewer than 3 characters is left out: "OK" gives a body with a blank line after
    // the heading, while "Server down" gets a line of its own between heading and facts.
    if (characterCount(outageMessage) < 3) return "OUTAGE NOTIFICATION\n\n" + facts;
    return "OUTAGE NOTIFICATION\n" + outageMessage + "\n" + facts;
}

void MobileNotificationsViewController::sendMobileOutageAlertsTo(const pl::Array& targets, const std::string& URL,
                                                                 const std::string& date, const std::string& time,
                                                                 std::int64_t failures,
                                                                 const std::string& outageMessage)
{
    VANTOREL_ASSERT_MAIN_THREAD(services_.runLoop);
    pl::Array selected;
    // Only devices whose "sendState" is on, or missing, receive the push; none selected means no
    // activity at all.
    for (const pl::Value& target : targets)
        if (sendStateOf(target)) selected.push_back(target);
    if (selected.empty()) return;
    // Configuration trouble is reported for each selected device, by name, and nothing is sent.
    if (const std::string problem = pushConfigurationProblem(); !problem.empty()) {
        for (const pl::Value& target : selected) notConfigured("push to " + deviceName(target), problem);
        return;
    }
    notificationTitle_ = pushTitle(URL);
    notificationBody_ = pushBody(URL, date, time, failures, outageMessage);
    // A new alert restarts from the first device and replaces the list and texts of any run still
    // in progress.
    currentSubscriberIndex_ = 0;
    mobileAlertTargetsForSending_ = std::move(selected);
    startSendingMobileAlerts();
}

// Resets the key backoff so a failing key request retries after 1 s, 2 s and so on, then pushes a
// test text with 0 failures to the pop-over's devices.
void MobileNotificationsViewController::sendTestMobileAlert()
{
    retrieveFBKBackOff_ = 1.0;
    const Date now = services_.runLoop.now();
    sendMobileOutageAlertsTo(state_.mobileTargets, "Outage Alert Test", alertDateText(now), alertTimeText(now, false),
                             0, "Success! Test alert received.");
}

void MobileNotificationsViewController::schedulePush(double delay)
{
    pushTimer_ = services_.runLoop.scheduleTimer(delay, false, [this] { pushSendLoop(); });
}

void MobileNotificationsViewController::startSendingMobileAlerts()
{
    // A key stored by an earlier run is reused before asking the server; an empty stored key
    // counts as none.
    if (!fbk_) {
        if (auto stored = services_.settings.pushKey(); stored && !stored->empty()) fbk_ = std::move(stored);
    }
    // Without a key, a key request starts and the loop checks again after kNoKeyWait; with one,
    // the first push goes after kBetweenDevices.
    if (!fbk_) {
        updateFBK();
        schedulePush(kNoKeyWait);
    } else {
        schedulePush(kBetweenDevices);
    }
}

// Each tick sends to one device and schedules the next tick, spacing the pushes kBetweenDevices
// apart.
void MobileNotificationsViewController::pushSendLoop()
{
    VANTOREL_ASSERT_MAIN_THREAD(services_.runLoop);
    pushTimer_.reset();
    const auto count = static_cast<std::int64_t>(mobileAlertTargetsForSending_.size());
    // An index at or past the end means the run is over; later ticks and key replies then do
    // nothing for it.
    if (currentSubscriberIndex_ >= count) return;
    // With no key yet, the loop asks for one and waits instead of advancing, so no device is
    // skipped for want of a key.
    if (!fbk_) {
        updateFBK();
        schedulePush(kNoKeyWait);
        return;
    }
    const pl::Value& target = mobileAlertTargetsForSending_[static_cast<std::size_t>(currentSubscriberIndex_)];
    // Entries that are not dictionaries or lack a string token are passed over without an activity
    // line.
    if (const pl::Dict* record = target.asDict(); record && tokenOf(target))
        sendPushNotification(*record, notificationTitle_, notificationBody_);
    if (currentSubscriberIndex_ + 1 < count) {
        ++currentSubscriberIndex_;
        schedulePush(kBetweenDevices);
    } else {
        // The last device pins the index to the count, which updateFBK reads as no push waiting.
        currentSubscriberIndex_ = count;
    }
}

// Sends one push and keeps its request handle under a fresh id until the next send releases it.
void MobileNotificationsViewController::sendPushNotification(const pl::Dict& target, const std::string& title,
                                                             const std::string& body)
{
    // Requests that ended are let go here, never inside their own callbacks.
    for (const std::uint64_t done : finishedPushes_) pushRequests_.erase(done);
    finishedPushes_.clear();
    // Wrapped as a value so the same name and token helpers apply to it; pushSendLoop has already
    // checked that the token exists.
    const pl::Value record(target);
    const std::string name = deviceName(record);
    if (const std::string problem = pushConfigurationProblem(); !problem.empty()) {
        notConfigured("push to " + name, problem);
        return;
    }
    const std::uint64_t id = nextPushId_++;
    activity(AlertActivityKind::Sent, "sending push to " + name);
    // A transport error wins over the status; otherwise any 2xx status counts as accepted, and for
    // example 401 is reported with its number.
    auto handle = push_.send(*tokenOf(record), title, body, [this, id, name](int status, const std::string& error) {
        if (!error.empty())
            activity(AlertActivityKind::Failed, "push to " + name + " failed: " + error);
        else if (status >= 200 && status < 300)
            activity(AlertActivityKind::Acknowledged, "push to " + name + " accepted");
        else
            activity(AlertActivityKind::Failed, "push to " + name + " failed: status " + std::to_string(status));
        // Only the id is recorded; the handle is erased at the start of a later
        // sendPushNotification.
        finishedPushes_.push_back(id);
    });
    pushRequests_.emplace(id, std::move(handle));
}

// Any value from an injected source is clamped into 0 to 999.
int MobileNotificationsViewController::nextRandomNumber() { return std::clamp(random_(), 0, 999); }

void MobileNotificationsViewController::updateFBK()
{
    // One key request at a time; a second call while one is in flight returns at once.
    if (fbkUpdateInProgress_) return;
    // The key comes from the alert server, so with that server unusable no request is made.
    if (!emailConfigurationProblem().empty()) return;
    fbkUpdateInProgress_ = true;
    fbkRequest_ = server_.requestPushKey(nextRandomNumber(), [this](const AlertServerReply& reply) {
        fbkUpdateInProgress_ = false;
        if (reply.succeeded) {
            // Kept in memory for the running loop and stored for later runs; the waiting push loop
            // picks it up on its next tick.
            fbk_ = reply.body;
            services_.settings.storePushKey(reply.body);
            activity(AlertActivityKind::Acknowledged, "push key received");
            return;
        }
        // A retry is only scheduled while devices are still waiting for this run's push.
        const bool pushWaiting =
            currentSubscriberIndex_ < static_cast<std::int64_t>(mobileAlertTargetsForSending_.size());
        activity(AlertActivityKind::Failed,
                 "push key request failed: " + sentence(reply.error) +
                     (pushWaiting ? " Retrying in " + seconds(retrieveFBKBackOff_) + " s." : std::string()));
        // The push timer is set to the key backoff, so the next tick asks for the key again; the
        // doubling after use makes the delays 1, 2, 4 s after a reset.
        if (pushWaiting) schedulePush(retrieveFBKBackOff_);
        retrieveFBKBackOff_ *= 2.0;
        ++fbkAttempts_;
        // The dialog shows on exactly the fourth failure counted by fbkAttempts_.
        if (fbkAttempts_ == 4) displayMobileAlertsErrorDialogCode(1);
    });
}

// --- The device list ------------------------------------------------------------------------------------------------

void MobileNotificationsViewController::retrieveTargetsForID()
{
    VANTOREL_ASSERT_MAIN_THREAD(services_.runLoop);
    // A request already in flight is not duplicated; its reply restarts nothing.
    if (targetsRequest_) return;
    // A missing server or account is reported and the view refreshed, without a request or a
    // retry.
    if (const std::string problem = deviceListConfigurationProblem(); !problem.empty()) {
        notConfigured("device list request", problem);
        changed();
        return;
    }
    // A pending retry is dropped, since this request takes its place.
    targetsRetryTimer_.reset();
    retrieveTargetsBackOff_ = static_cast<double>((static_cast<std::int64_t>(retrieveTargetsBackOff_) ^ 2) + 1);
    targetsRequest_ = server_.requestRegisteredDevices(
        services_.settings.alertAccountEmail(), [this](const AlertServerReply& reply) { targetsRetrieved(reply); });
    // The label before loading is saved so stopLoadingAnimation can put it back.
    labelBeforeLoading_ = state_.upperLabel;
    alternatingLoadingMessageState_ = 0;
    state_.upperLabel = kLoadingLabels[0];
    // Repeats every kLoadingAnimationInterval, stepping through the four frames until
    // stopLoadingAnimation ends it.
    loadingTimer_ = services_.runLoop.scheduleTimer(kLoadingAnimationInterval, true, [this] {
        alternatingLoadingMessageState_ = (alternatingLoadingMessageState_ + 1) % 4;
        state_.upperLabel = kLoadingLabels[alternatingLoadingMessageState_];
        changed();
    });
    activity(AlertActivityKind::Sent, "asking for the registered devices");
    changed();
}

// Stops the frames and restores the label saved when loading began; callers may then overwrite it.
void MobileNotificationsViewController::stopLoadingAnimation()
{
    loadingTimer_.reset();
    state_.upperLabel = labelBeforeLoading_;
}

void MobileNotificationsViewController::targetsRetrieved(const AlertServerReply& reply)
{
    // The client lets a completion destroy its own request.
    targetsRequest_.reset();
    // Restores the saved label first; the success and no-connection branches then replace it.
    stopLoadingAnimation();
    if (reply.succeeded) {
        // The server's list becomes the registered list, and the selections shown so far are
        // carried over onto it.
        registeredTargets_ = reply.devices;
        successfulDeviceListRetrieval();
        services_.settings.storeLastTargetListUpdateDate(services_.runLoop.now());
        setUpdateLine();
        activity(AlertActivityKind::Acknowledged,
                 "device list received: " + std::to_string(registeredTargets_.size()) + " devices");
    } else if (reply.statusCode == 0) {
        // Only a reply with status code 0 is retried, after retrieveTargetsBackOff_; a reply with
        // another status is not retried.
        targetsRetryTimer_ =
            services_.runLoop.scheduleTimer(retrieveTargetsBackOff_, false, [this] { retrieveTargetsForID(); });
        state_.upperLabel = kFailedToReachServerLabel;
        setUpdateLine();
        activity(AlertActivityKind::Failed, "device list request failed: " + sentence(reply.error) + " Retrying in " +
                                                seconds(retrieveTargetsBackOff_) + " s.");
    } else {
        // A reply that is not a device list changes nothing.
        activity(AlertActivityKind::Failed, "device list request failed: " + sentence(reply.error));
    }
    changed();
}

void MobileNotificationsViewController::successfulDeviceListRetrieval()
{
    // A copy of the current list is passed, because reconcileTargetLists overwrites
    // state_.mobileTargets before reading the previous entries.
    reconcileTargetLists(pl::Array(state_.mobileTargets));
    storeEditingTargets();
    retrieveTargetsBackOff_ = 0;
    state_.upperLabel = kSelectDevicesLabel;
}

// Replaces the shown list with the registered one, then copies each previous device's send state
// onto the first registered device with the same token. Previous devices missing from the
// registered list disappear; registered devices without a previous match keep whatever "sendState"
// they carry.
void MobileNotificationsViewController::reconcileTargetLists(const pl::Array& previous)
{
    state_.mobileTargets = registeredTargets_;
    for (const pl::Value& old : previous) {
        const std::string* token = tokenOf(old);
        if (!token) continue;
        for (pl::Value& target : state_.mobileTargets) {
            const std::string* current = tokenOf(target);
            if (current && *current == *token) {
                // The previous state is read with the missing-as-on rule, so an old entry without
                // "sendState" marks the device as on.
                target.asDict()->insert_or_assign("sendState", pl::Value(sendStateOf(old)));
                break;
            }
        }
    }
}

void MobileNotificationsViewController::setUpdateLine()
{
    const std::optional<Date> last = services_.settings.lastTargetListUpdateDate();
    if (!last) {
        state_.updateLine = "No targets retrieved";
        return;
    }
    // Trailing spaces of the stamp are trimmed before it goes into the line.
    std::string stamp = logDateStamp(*last, services_.settings.alertsUse12HourTimeFormat());
    while (stamp.ends_with(' ')) stamp.pop_back();
    state_.updateLine = "Target list refreshed: " + stamp;
}

void MobileNotificationsViewController::storeEditingTargets()
{
    services_.settings.storeNotificationTargetList(state_.mobileTargets);
}

// --- The pop-over
// ------------------------------------------------------------------------------------------------------

void MobileNotificationsViewController::changed()
{
    // Recomputed on every change so the view never shows stale configuration problems.
    state_.configurationProblem = configurationProblems();
    if (view_) view_->alertsStateChanged();
}

void MobileNotificationsViewController::showAlertsPopupForDelegate(AlertOwner& owner, int desiredTab)
{
    VANTOREL_ASSERT_MAIN_THREAD(services_.runLoop);
    // The owner is kept by pointer until forgetOwner releases it; popoverWillClose hands the edits
    // back to it.
    currentDelegate_ = &owner;
    state_.visible = true;
    state_.ownerTitle = owner.alertOwnerTitle();
    state_.emailSwitch = owner.emailAlertSendState();
    state_.mobileSwitch = owner.mobileAlertSendState();
    // The owner's own selections are laid over the registered devices before a fresh list is
    // requested, so the pop-over opens with them.
    reconcileTargetLists(owner.mobileAlertTargetsWithSelections());
    state_.emailTargets = owner.emailAlertTargets();
    // A device list reply applies the shown selections to the server's list, so the owner's
    // choices survive the refresh.
    retrieveTargetsForID();
    if (view_) view_->selectTab(desiredTab);
    changed();
}

void MobileNotificationsViewController::addEmailAddress(const std::string& text)
{
    // The length and '.'/'@' checks run on the untrimmed text, so surrounding blanks count toward
    // the 4 characters; "a.@" with 3 fails.
    if (characterCount(text) < 4 || text.find('.') == std::string::npos || text.find('@') == std::string::npos) return;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // Text made only of blanks leaves nothing to add.
    if (first >= last) return;
    state_.emailTargets.emplace_back(first, last);
    changed();
}

void MobileNotificationsViewController::deleteEmailTarget(std::size_t row)
{
    if (row >= state_.emailTargets.size()) return;
    // E-mail targets are not stored here; they reach the owner when the pop-over closes.
    state_.emailTargets.erase(state_.emailTargets.begin() + static_cast<std::ptrdiff_t>(row));
    changed();
}

void MobileNotificationsViewController::deleteMobileTarget(std::size_t row)
{
    if (row >= state_.mobileTargets.size()) return;
    state_.mobileTargets.erase(state_.mobileTargets.begin() + static_cast<std::ptrdiff_t>(row));
    // Device edits are stored at once, unlike e-mail targets.
    storeEditingTargets();
    changed();
}

void MobileNotificationsViewController::setSendStateOfMobileTarget(std::size_t row, bool on)
{
    if (row >= state_.mobileTargets.size()) return;
    // Entries that are not dictionaries are left unchanged, but the list is still stored and the
    // view refreshed.
    if (pl::Dict* record = state_.mobileTargets[row].asDict()) record->insert_or_assign("sendState", pl::Value(on));
    storeEditingTargets();
    changed();
}

void MobileNotificationsViewController::handleNotificationStateSlideSwitch(bool on)
{
    state_.mobileSwitch = on;
    if (currentDelegate_) currentDelegate_->setMobileAlertSwitchState(on);
    changed();
}

void MobileNotificationsViewController::handleEmailStateSlideSwitch(bool on)
{
    state_.emailSwitch = on;
    if (currentDelegate_) currentDelegate_->setEmailAlertSwitchState(on);
    changed();
}

void MobileNotificationsViewController::popoverWillClose()
{
    if (currentDelegate_) {
        // Copies are handed to the owner, so later edits in the pop-over do not change what the
        // owner holds.
        currentDelegate_->setMobileAlertTargets(pl::Array(state_.mobileTargets), state_.mobileSwitch);
        currentDelegate_->setEmailAlertTargets(std::vector<std::string>(state_.emailTargets), state_.emailSwitch);
    }
    state_.visible = false;
    changed();
}

void MobileNotificationsViewController::forgetOwner(AlertOwner& owner)
{
    // Only the owner currently showing releases the pop-over; any other owner's call does nothing.
    if (currentDelegate_ != &owner) return;
    currentDelegate_ = nullptr;
    state_.visible = false;
    state_.ownerTitle.clear();
    changed();
}

}  // namespace vantorel
