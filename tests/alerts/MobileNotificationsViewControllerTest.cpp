/*
 * Drives the mobile and e-mail alert controller on a virtual clock with a fake HTTP client, so
 * each request, completion and failure is stepped by hand and timing is checked to the hundredth
 * of a second. Settings live in memory, so tests can preset them, read back what the controller
 * writes, and rebuild the controller to act as a restart. The controller is built lazily on first
 * use, after a test has adjusted settings. It reports progress to an activity listener, whose
 * lines, together with the log, are also searched for leaked keys. The tests cover the text
 * builders, the stored e-mail queue and its limit, the back-off of each request kind, device-list
 * merging in the popover, and the push request format.
 */
#include "alerts/MobileNotificationsViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/FakeHttpClient.h"
#include "support/Fakes.h"
#include "support/VirtualRunLoop.h"

namespace vantorel {
namespace {

// The leak test searches all activity and log text for both constants, so neither may appear
// there.
constexpr const char* kServerKey = "AAAA-server:key_1";
constexpr const char* kPushKey = "fbk-SECRET-7";

// Every setting is a public field, so a test presets it before the controller is built and reads
// back what the controller stored.
struct MemoryAlertSettings final : AlertSettings {
    std::string server = "http://alerts.test";
    // The trailing slash is kept here, yet the push request URL checked later has no doubled
    // slash.
    std::string push = "https://push.test/";
    std::string key = kServerKey;
    std::string account = "owner@x.test";
    // queue holds the pending alert requests, written through on every change; targets is the
    // stored device list.
    pl::Array queue, targets;
    std::optional<std::string> fbk;
    std::optional<Date> updated;

    std::string alertServerURL() const override { return server; }
    std::string pushServiceURL() const override { return push; }
    std::string pushServiceServerKey() const override { return key; }
    std::string alertAccountEmail() const override { return account; }
    bool alertsUse12HourTimeFormat() const override { return true; }
    pl::Array emailAlertsSendQueue() const override { return queue; }
    void storeEmailAlertsSendQueue(const pl::Array& q) override { queue = q; }
    pl::Array notificationTargetList() const override { return targets; }
    void storeNotificationTargetList(const pl::Array& t) override { targets = t; }
    std::optional<std::string> pushKey() const override { return fbk; }
    void storePushKey(const std::string& k) override { fbk = k; }
    std::optional<Date> lastTargetListUpdateDate() const override { return updated; }
    void storeLastTargetListUpdateDate(Date date) override { updated = date; }
};

struct RecordingActivity final : AlertActivityListener {
    std::vector<std::pair<AlertActivityKind, std::string>> lines;
    void alertActivity(AlertActivityKind kind, const std::string& text) override { lines.emplace_back(kind, text); }
    // Counts the lines of one kind, since tests check how many acknowledgements, drops or refusals
    // were reported.
    std::size_t count(AlertActivityKind kind) const
    {
        std::size_t n = 0;
        for (const auto& line : lines) n += line.first == kind ? 1 : 0;
        return n;
    }
};

// Records what the controller hands back when the popover closes; both switch states start on.
struct FakeOwner final : AlertOwner {
    std::vector<std::string> emails;
    pl::Array devices;
    bool emailOn = true, mobileOn = true;
    std::string alertOwnerTitle() const override { return "Owner"; }
    std::vector<std::string> emailAlertTargets() const override { return emails; }
    pl::Array mobileAlertTargetsWithSelections() const override { return devices; }
    bool emailAlertSendState() const override { return emailOn; }
    bool mobileAlertSendState() const override { return mobileOn; }
    void setMobileAlertTargets(pl::Array t, bool on) override { devices = std::move(t), mobileOn = on; }
    void setEmailAlertTargets(std::vector<std::string> t, bool on) override { emails = std::move(t), emailOn = on; }
    void setMobileAlertSwitchState(bool on) override { mobileOn = on; }
    void setEmailAlertSwitchState(bool on) override { emailOn = on; }
};

// sendState is left out unless given; a device without it is treated as selected, as the push test
// shows.
pl::Value device(const std::string& name, const std::string& token, std::optional<bool> sendState = std::nullopt)
{
    pl::Dict record{{"name", pl::Value(name)}, {"token", pl::Value(token)}};
    if (sendState) record["sendState"] = pl::Value(*sendState);
    return pl::Value(std::move(record));
}

class AlertControllerTest : public ::testing::Test {
protected:
    // Also called after vc.reset() to act as a restart that reads the stored settings again; the
    // listener handle is replaced along with the controller.
    void make()
    {
        vc = std::make_unique<MobileNotificationsViewController>(
            AlertServices{runLoop, http, dialogs, log, settings, [] { return 42; }});
        listening = vc->addActivityListener(activity);
    }
    // Builds the controller on first use so a test may change settings first; later calls reuse
    // the same instance.
    MobileNotificationsViewController& c()
    {
        if (!vc) make();
        return *vc;
    }
    // Indexes of the requests whose URL contains `path`.
    std::vector<std::size_t> requestsTo(const std::string& path) const
    {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < http.count(); ++i)
            if (http.request(i).url.find(path) != std::string::npos) found.push_back(i);
        return found;
    }
    // Returns the first header with that name, or an empty string when none is present.
    std::string header(std::size_t index, const std::string& name) const
    {
        for (const auto& [key, value] : http.request(index).headers)
            if (key == name) return value;
        return {};
    }
    // Time until the earliest scheduled event; it dereferences the optional unchecked, so it is
    // called only right after a failure has scheduled a retry.
    double nextDelay() const { return runLoop.nextEventDate()->timeIntervalSince(runLoop.now()); }
    // One outage e-mail to a single recipient with six failures, the common shape in the queue
    // tests.
    void outage(const std::string& URL) { c().sendFailureEmailsTo({"ann@x.test"}, URL, "D", "T", 6); }

    test::VirtualRunLoop runLoop;
    test::FakeHttpClient http;
    test::ScriptedDialogs dialogs;
    test::RecordingLogger log;
    MemoryAlertSettings settings;
    RecordingActivity activity;
    std::unique_ptr<MobileNotificationsViewController> vc;
    ObserverHandle listening;
};

TEST(AlertTextsTest, PushBodyHasTheMessageLineFromThreeCharacters)
{
    const std::string facts =
        "at 9:41AM on Mon, Jan 6, 2025, Vantorel detected 6 consecutive request failures when trying to reach: "
        "\n\nshop.test";
    struct Case {
        std::string message, body;
    };
    // The message line appears only once the message has three characters, counted as characters
    // rather than bytes, and it then takes the place of the blank line under the heading.
    const Case cases[] = {
        {"", "OUTAGE NOTIFICATION\n\n" + facts},
        {"ab", "OUTAGE NOTIFICATION\n\n" + facts},
        // Two characters, three bytes: still no message line.
        {"\xC3\xA9!", "OUTAGE NOTIFICATION\n\n" + facts},
        {"abc", "OUTAGE NOTIFICATION\nabc\n" + facts},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MobileNotificationsViewController::pushBody("shop.test", "Mon, Jan 6, 2025", "9:41AM", 6, c.message),
                  c.body)
            << c.message;
    // The title is the heading, a colon and the URL as given.
    EXPECT_EQ(MobileNotificationsViewController::pushTitle("shop.test"), "OUTAGE NOTIFICATION: shop.test");
}

TEST(AlertTextsTest, UrlMonitorEmailsCarryTheURLWithoutItsScheme)
{
    struct Case {
        std::string URL, u;
    };
    const Case cases[] = {
        {"https://shop.test/a", "shop.test%2Fa"},
        {"HTTPS://shop.test/https://b", "shop.test%2Fb"},
        {"http://shop.test/", "shop.test%2F"},
        // With an "https://" only that goes.
        {"http://a.test/https://b", "http%3A%2F%2Fa.test%2Fb"},
        // Nine characters keep their scheme.
        {"https://x", "https%3A%2F%2Fx"},
        {"http://ab", "http%3A%2F%2Fab"},
    };
    for (const Case& c : cases) {
        const std::string failure =
            MobileNotificationsViewController::constructFailureEmailURLTo("ann@x.test", c.URL, "D", "T", 6);
        // Checking the value between "&u=" and "&c=6" means the whole escaped value must match,
        // not a prefix.
        EXPECT_NE(failure.find("&u=" + c.u + "&c=6"), std::string::npos) << failure;
        const std::string restore = MobileNotificationsViewController::constructURLRestoredURLTo(
            "ann@x.test", c.URL, "D", "T", 6, "D2", "T2", "1 hour");
        EXPECT_NE(restore.find("&u=" + c.u + "&c=6"), std::string::npos) << restore;
    }
}

TEST_F(AlertControllerTest, AlertsQueuedWhileTheServerIsDownGoOutOnePerSecondInOrder)
{
    // Of three outages in a row, only the first goes out at once; the other two wait behind it.
    outage("https://one.test");
    outage("https://two.test");
    outage("https://three.test");
    ASSERT_EQ(http.count(), 1u);
    EXPECT_EQ(http.last().url, "http://alerts.test/ufsm.php?r=ann%40x.test&u=one.test&c=6&t=T&d=D");
    EXPECT_EQ(http.last().method, HttpMethod::Get);
    // Every enqueue was written through: a crash now loses nothing.
    EXPECT_EQ(settings.queue.size(), 3u);

    // A transport failure and then an HTTP 503 both count as failures, and the request stays first
    // while the wait doubles from 2 s to 4 s.
    http.fail(0, "Connection refused");
    runLoop.advance(2.0);
    http.complete(1, 503, "busy");
    // All three are still queued, including the one being retried.
    EXPECT_EQ(c().emailAlertsSendQueue().size(), 3u);
    runLoop.advance(4.0);
    ASSERT_EQ(http.count(), 3u);
    EXPECT_NE(http.request(2).url.find("u=one.test"), std::string::npos);
    // Success is recognised from "Mail Sent" inside a longer body.
    http.complete(2, 200, "ok, Mail Sent");
    EXPECT_EQ(settings.queue.size(), 2u);

    // After a success the next queued e-mail waits exactly one second: nothing at 0.99 s, the
    // request at 1.00 s.
    runLoop.advance(0.99);
    EXPECT_EQ(http.count(), 3u);
    runLoop.advance(0.01);
    ASSERT_EQ(http.count(), 4u);
    EXPECT_NE(http.request(3).url.find("u=two.test"), std::string::npos);
    http.complete(3, 200, "Mail Sent");
    runLoop.advance(1.0);
    ASSERT_EQ(http.count(), 5u);
    EXPECT_NE(http.request(4).url.find("u=three.test"), std::string::npos);
    http.complete(4, 200, "Mail Sent");
    EXPECT_TRUE(c().emailAlertsSendQueue().empty());
    EXPECT_TRUE(settings.queue.empty());
    EXPECT_FALSE(c().emailAlertsSendingInProgress());
    // Once the queue is empty, no timer keeps sending.
    runLoop.advance(60.0);
    EXPECT_EQ(http.count(), 5u);
    // One acknowledgement per delivered e-mail.
    EXPECT_EQ(activity.count(AlertActivityKind::Acknowledged), 3u);
}

TEST_F(AlertControllerTest, AListJoinsOnlyWhileFewerThanTwentyWait)
{
    // The first of these is in flight but still counted, so 19 entries wait.
    for (int i = 0; i < 19; ++i) outage("https://shop.test/" + std::to_string(i));
    // The first request hangs; 19 wait, so a list of three still joins whole.
    c().sendFailureEmailsTo({"a@x.test", "b@x.test", "c@x.test"}, "https://shop.test", "D", "T", 6);
    // 19 plus 3 gives 22: the list was admitted whole even though it passes twenty.
    EXPECT_EQ(c().emailAlertsSendQueue().size(), 22u);
    outage("https://late.test");
    // With 22 waiting, the late e-mail is refused rather than queued, and the refusal is the last
    // activity line, giving the count.
    EXPECT_EQ(c().emailAlertsSendQueue().size(), 22u);
    EXPECT_EQ(settings.queue.size(), 22u);
    ASSERT_FALSE(activity.lines.empty());
    EXPECT_EQ(activity.lines.back().first, AlertActivityKind::Dropped);
    EXPECT_EQ(activity.lines.back().second, "dropped URL Monitor outage e-mail to ann@x.test: 22 requests are waiting");
    // Queueing opens no extra connections; only the first request is active.
    EXPECT_EQ(http.activeCount(), 1u);
}

TEST_F(AlertControllerTest, TheQueueSurvivesARestartAndSendingResumesTwentySecondsLater)
{
    // An outage e-mail and a network-restore e-mail are queued, and the first is in flight when
    // the controller is destroyed.
    outage("https://one.test");
    c().sendNetworkRestoreEmailsTo({pl::Value("bob@x.test")},
                                   RestoreEmailDetails{"box", "D", "T", 3, "D2", "T2", "1 hour"});
    vc.reset();
    ASSERT_EQ(settings.queue.size(), 2u);
    // A stored entry that is not an alert e-mail is put between them to check that loading rejects
    // it.
    settings.queue.insert(settings.queue.begin() + 1, pl::Value("https://elsewhere.test/steal"));
    const std::size_t before = http.count();

    make();
    // Loading dropped the foreign entry, logged it and wrote the cleaned queue back.
    EXPECT_EQ(c().emailAlertsSendQueue().size(), 2u);
    EXPECT_EQ(settings.queue.size(), 2u);
    EXPECT_TRUE(log.contains("dropped a queued request that is not an alert e-mail"));
    // After a restart, sending waits twenty seconds: nothing at 19.9 s, the first request at 20.0
    // s.
    runLoop.advance(19.9);
    EXPECT_EQ(http.count(), before);
    runLoop.advance(0.1);
    ASSERT_EQ(http.count(), before + 1);
    EXPECT_NE(http.last().url.find("/ufsm.php?r=ann%40x.test&u=one.test"), std::string::npos);
    http.complete(http.lastIndex(), 200, "Mail Sent");
    runLoop.advance(1.0);
    // The restore e-mail follows one second after the success, with "1 hour" escaped as
    // "1%20hour".
    EXPECT_EQ(http.last().url, "http://alerts.test/nrsm.php?r=bob%40x.test&n=box&c=3&t=T&d=D&t2=T2&d2=D2&o=1%20hour");
}

TEST_F(AlertControllerTest, BackOffsOfEmailsKeysAndTheDeviceList)
{
    // E-mail: doubling from 2 s with no limit; the failed request stays first.
    outage("https://one.test");
    // Each failure doubles the wait and schedules the retry that far ahead, and the same e-mail is
    // sent again each time.
    for (double expected : {2.0, 4.0, 8.0, 16.0, 32.0, 64.0}) {
        http.fail(http.lastIndex(), "refused");
        EXPECT_DOUBLE_EQ(c().emailSendFailBackOffInterval(), expected);
        EXPECT_DOUBLE_EQ(nextDelay(), expected);
        runLoop.advance(expected);
        EXPECT_NE(http.last().url.find("u=one.test"), std::string::npos);
    }
    EXPECT_EQ(c().emailSendFailures(), 6);
    const auto lastFailure = std::find_if(activity.lines.rbegin(), activity.lines.rend(),
                                          [](const auto& line) { return line.first == AlertActivityKind::Failed; });
    ASSERT_NE(lastFailure, activity.lines.rend());
    // The failure line carries the error and the wait before the next try.
    EXPECT_TRUE(lastFailure->second.ends_with("refused. Retrying in 64 s.")) << lastFailure->second;
    http.complete(http.lastIndex(), 200, "Mail Sent");
    // A success resets the wait to one second, the spacing between queued e-mails.
    EXPECT_DOUBLE_EQ(c().emailSendFailBackOffInterval(), 1.0);

    // Push key: retried after 1, 2, 4, 8 s; dialog 1 at the fourth failure only.
    c().sendMobileOutageAlertsTo({device("Phone", "tok-1")}, "https://shop.test", "D", "T", 6, "");
    // Key retries wait 1, 2, 4, 8 and then 16 s, doubling from one second.
    for (double expected : {1.0, 2.0, 4.0, 8.0, 16.0}) {
        const auto keys = requestsTo("/pns/rfk.php");
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(http.request(keys.back()).body, "syhi=42m&lom=gai{:,}");
        http.fail(keys.back(), "unreachable");
        EXPECT_DOUBLE_EQ(nextDelay(), expected);
        runLoop.advance(expected);
    }
    EXPECT_EQ(c().numberOfFbkRetrievalAttempts(), 5);
    // Five failures raised exactly one dialog, at the fourth.
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, MobileNotificationsViewController::dialogText(1));

    // Device list: after a good fetch the interval is 0, so the next request waits 3 s on failure.
    c().retrieveTargetsForID();
    // An empty list reply still counts as a good fetch.
    http.complete(requestsTo("/pns/rdt.php").back(), 200, "[]");
    EXPECT_DOUBLE_EQ(c().retrieveTargetsExponentialBackOffInterval(), 0.0);
    c().retrieveTargetsForID();
    // The next fetch sets the wait it would use on failure to 3 s.
    EXPECT_DOUBLE_EQ(c().retrieveTargetsExponentialBackOffInterval(), 3.0);
}

TEST_F(AlertControllerTest, DeviceListGrowthRule)
{
    std::vector<double> intervals;
    // Each value is read before the failure, and the next request comes that far ahead; the
    // sequence does not grow steadily, so exact values are pinned.
    c().retrieveTargetsForID();
    for (int i = 0; i < 6; ++i) {
        intervals.push_back(c().retrieveTargetsExponentialBackOffInterval());
        http.fail(requestsTo("/pns/rdt.php").back(), "unreachable");
        runLoop.advance(intervals.back());
    }
    EXPECT_EQ(intervals, (std::vector<double>{4, 7, 6, 5, 8, 11}));
    // The first request plus six retries.
    EXPECT_EQ(requestsTo("/pns/rdt.php").size(), 7u);
    // Every device-list request carries the account address, form-escaped.
    EXPECT_EQ(http.last().body, "email=owner%40x.test");
}

TEST_F(AlertControllerTest, RefreshDropsServerRemovedDevicesAndKeepsLocalDeselections)
{
    // The stored list has A and B, and the owner has A deselected.
    settings.targets = {device("A", "a"), device("B", "b")};
    FakeOwner owner;
    owner.devices = {device("A", "a", false), device("B", "b")};
    owner.emails = {"ann@x.test"};
    // Opening the popover starts a device-list request and, until it answers, shows the stored
    // devices with the owner's selections.
    c().showAlertsPopupForDelegate(owner, 1);
    // Before the server answers, the stored list with the owner's selections.
    ASSERT_EQ(c().popoverState().mobileTargets.size(), 2u);
    EXPECT_EQ(c().popoverState().mobileTargets[0], device("A", "a", false));
    // No refresh date has been stored yet.
    EXPECT_EQ(c().popoverState().updateLine, "No targets retrieved");
    // While waiting, the dash moves along four positions in a pattern consistent with one step
    // every 0.2 s: first place at 0, second at 0.2, fourth at 0.65, first again at 0.85; the
    // trailing symbol stays fixed.
    EXPECT_EQ(c().popoverState().upperLabel, "Asking server for targets -    \xF0\x9F\x93\xA1");
    runLoop.advance(0.2);
    EXPECT_EQ(c().popoverState().upperLabel, "Asking server for targets  -   \xF0\x9F\x93\xA1");
    runLoop.advance(0.45);
    EXPECT_EQ(c().popoverState().upperLabel, "Asking server for targets    - \xF0\x9F\x93\xA1");
    runLoop.advance(0.2);
    EXPECT_EQ(c().popoverState().upperLabel, "Asking server for targets -    \xF0\x9F\x93\xA1");

    // The server now lists A and C: B is dropped, A keeps its local deselection, and the new C
    // carries no sendState.
    http.complete(requestsTo("/pns/rdt.php").back(), 200, R"([{"name":"A","token":"a"},{"name":"C","token":"c"}])");
    const pl::Array expected{device("A", "a", false), device("C", "c")};
    EXPECT_EQ(c().popoverState().mobileTargets, expected);
    // The merged list is stored as well, together with a refresh date.
    EXPECT_EQ(settings.targets, expected);
    EXPECT_EQ(c().popoverState().upperLabel, "Select devices to receive alerts.");
    EXPECT_TRUE(c().popoverState().updateLine.starts_with("Target list refreshed: "));
    EXPECT_TRUE(settings.updated.has_value());

    // Deselecting index 1 turns C off.
    c().setSendStateOfMobileTarget(1, false);
    // Surrounding blanks and the newline are trimmed before adding; the next address is rejected
    // because it has no dot.
    c().addEmailAddress("  bob@x.test \n");
    c().addEmailAddress("a@b");  // no "."
    EXPECT_TRUE(c().popoverShouldClose());
    // Closing hands both lists back to the owner.
    c().popoverWillClose();
    EXPECT_EQ(owner.devices, (pl::Array{device("A", "a", false), device("C", "c", false)}));
    EXPECT_EQ(owner.emails, (std::vector<std::string>{"ann@x.test", "bob@x.test"}));
}

TEST_F(AlertControllerTest, TestEmailDialogs)
{
    FakeOwner owner;
    c().showAlertsPopupForDelegate(owner, 1);
    // With no address, a dialog explains, and nothing is sent or queued.
    c().sendTestEmailAlert();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText,
              "No email addresses entered.  Please add at least one email address to the recipient list.");
    EXPECT_TRUE(requestsTo("tfsm.php").empty());
    EXPECT_TRUE(c().emailAlertsSendQueue().empty());

    c().addEmailAddress("ann@x.test");
    c().sendTestEmailAlert();
    ASSERT_EQ(requestsTo("tfsm.php").size(), 1u);
    // The test e-mail's query starts with an empty field, "?&r=".
    EXPECT_EQ(http.last().url, "http://alerts.test/tfsm.php?&r=ann%40x.test");
    // The dialog appears only at the fourth consecutive failure; the fifth adds none.
    for (int failure = 1; failure <= 5; ++failure) {
        http.fail(http.lastIndex(), "refused");
        EXPECT_EQ(dialogs.alerts.size(), failure < 4 ? 1u : 2u);
        runLoop.advance(c().emailSendFailBackOffInterval());
    }
    EXPECT_EQ(dialogs.alerts[1].messageText,
              "The VRP mail relay server could not be reached.  Please check your connection.");
    // The success that ends the failures adds no shown dialog.
    http.complete(http.lastIndex(), 200, "Mail Sent");
    EXPECT_EQ(dialogs.alerts.size(), 2u);  // the wait ended with dialog 3

    // A second test e-mail that succeeds at once raises dialog 2.
    c().sendTestEmailAlert();
    http.complete(http.lastIndex(), 200, "Mail Sent");
    ASSERT_EQ(dialogs.alerts.size(), 3u);
    EXPECT_EQ(dialogs.alerts[2].messageText, MobileNotificationsViewController::dialogText(2));
    // The error log lists dialog texts 4, 3 and 2 on separate lines, in the order they arose in
    // this test.
    EXPECT_EQ(c().alertsErrorLogString(), MobileNotificationsViewController::dialogText(4) + "\n" +
                                              MobileNotificationsViewController::dialogText(3) + "\n" +
                                              MobileNotificationsViewController::dialogText(2));
}

TEST_F(AlertControllerTest, PushRequestIsValidJSONWithTheKeyHeader)
{
    // With a push key already stored, no key request comes first, and the push goes out a tenth of
    // a second later.
    settings.fbk = kPushKey;
    // A quote and a backslash in the URL must be escaped for the body to parse as JSON.
    c().sendMobileOutageAlertsTo({device("Phone", "tok:1")}, "https://shop.test/a\"b\\c", "D", "T", 6, "");
    runLoop.advance(0.1);
    const auto pushes = requestsTo("/fcm/send");
    ASSERT_EQ(pushes.size(), 1u);
    const HttpRequest& request = http.request(pushes[0]);
    EXPECT_EQ(request.url, "https://push.test/fcm/send");
    EXPECT_EQ(request.method, HttpMethod::Post);
    EXPECT_EQ(header(pushes[0], "Content-Type"), "application/json");
    // The server key from the settings goes in the Authorization header after a "key=" prefix.
    EXPECT_EQ(header(pushes[0], "Authorization"), std::string("key=") + kServerKey);
    const auto json = nlohmann::json::parse(request.body);
    EXPECT_EQ(json["to"], "tok:1");
    EXPECT_EQ(json["notification"]["title"], "OUTAGE NOTIFICATION: https://shop.test/a\"b\\c");
    EXPECT_EQ(json["notification"]["body"],
              MobileNotificationsViewController::pushBody("https://shop.test/a\"b\\c", "D", "T", 6, ""));

    // A message that is not UTF-8 (typed in another encoding) still gives a body that parses.
    const auto damaged = nlohmann::json::parse(PushServiceClient::requestBody("t", "T", "caf\xE9\n"));
    // The byte that is not valid UTF-8 becomes a fixed three-byte sequence while the newline is
    // kept, so the body still parses.
    EXPECT_EQ(damaged["notification"]["body"], "caf\xEF\xBF\xBD\n");

    // The whole body is pinned character for character, including its spacing and the fixed "data"
    // and "apns" parts.
    EXPECT_EQ(PushServiceClient::requestBody("t", "T", "B"),
              R"({"to" : "t", "notification" : {"title" : "T", "body" : "B","sound":"default"}, )"
              R"("data" : {"user" : "test_id"},"apns":{"headers":{"apns-priority":"10"},"badge":"1"}})");
}

TEST_F(AlertControllerTest, PushesGoOnlyToSelectedDevicesATenthOfASecondApart)
{
    settings.fbk = kPushKey;
    // A deselected device is skipped, while one without sendState and one set true both count.
    c().sendMobileOutageAlertsTo(
        {device("Off", "t-off", false), device("Absent", "t-absent"), device("On", "t-on", true)}, "https://shop.test",
        "D", "T", 6, "Shop down");
    EXPECT_EQ(c().mobileAlertTargetsForSending().size(), 2u);
    // Pushes go out one per tenth of a second, the first a tenth after the call.
    runLoop.advance(0.1);
    ASSERT_EQ(requestsTo("/fcm/send").size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(http.last().body)["to"], "t-absent");
    runLoop.advance(0.1);
    ASSERT_EQ(requestsTo("/fcm/send").size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(http.last().body)["to"], "t-on");
    // Nothing more is sent once both are out.
    runLoop.advance(10.0);
    EXPECT_EQ(requestsTo("/fcm/send").size(), 2u);
    EXPECT_FALSE(c().mobileAlertsSendingInProgress());

    // The test push goes to the editing list's selected devices.
    FakeOwner owner;
    owner.devices = {device("Phone", "t-phone"), device("Tablet", "t-tab", false)};
    settings.targets = owner.devices;
    // A fresh controller reads the owner's list from settings.
    vc.reset();
    make();
    // The test push goes to the selected devices of the owner's editing list, so the deselected
    // tablet gets none.
    c().showAlertsPopupForDelegate(owner, 0);
    c().sendTestMobileAlert();
    runLoop.advance(1.0);
    const auto pushes = requestsTo("/fcm/send");
    ASSERT_EQ(pushes.size(), 3u);
    const auto json = nlohmann::json::parse(http.request(pushes[2]).body);
    EXPECT_EQ(json["to"], "t-phone");
    EXPECT_EQ(json["notification"]["title"], "OUTAGE NOTIFICATION: Outage Alert Test");
    const std::string body = json["notification"]["body"];
    // The test push carries a fixed message line and reports zero failures.
    EXPECT_TRUE(body.starts_with("OUTAGE NOTIFICATION\nSuccess! Test alert received.\nat ")) << body;
    EXPECT_NE(body.find("Vantorel detected 0 consecutive"), std::string::npos) << body;
}

TEST_F(AlertControllerTest, KeysAndTokensNeverReachLogOrActivityText)
{
    // Runs a push through a failed key request, then a successful one, then a rejected push, and
    // then a failed e-mail, so every path that reports text runs.
    c().sendMobileOutageAlertsTo({device("Ann's phone", "TOKEN-abc")}, "https://shop.test", "D", "T", 6, "");
    http.fail(requestsTo("/pns/rfk.php").back(), "unreachable");
    runLoop.advance(1.0);
    http.complete(requestsTo("/pns/rfk.php").back(), 200, kPushKey);
    // The received key is stored.
    EXPECT_EQ(settings.fbk, kPushKey);
    runLoop.advance(5.0);
    const auto pushes = requestsTo("/fcm/send");
    ASSERT_EQ(pushes.size(), 1u);
    // A 401 from the push service is reported in the activity text.
    http.complete(pushes[0], 401, "bad key");
    outage("https://shop.test");
    http.fail(http.lastIndex(), "refused");

    bool namedTheDevice = false;
    std::vector<std::string> texts;
    for (const auto& [kind, text] : activity.lines) texts.push_back(text);
    for (const auto& [level, line] : log.lines) texts.push_back(line);
    // No activity or log line may contain either key or the device token, yet the device's display
    // name must appear in at least one of them.
    for (const std::string& text : texts) {
        for (const char* secret : {kPushKey, kServerKey, "TOKEN-abc"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        namedTheDevice = namedTheDevice || text.find("Ann's phone") != std::string::npos;
    }
    EXPECT_TRUE(namedTheDevice);
}

TEST_F(AlertControllerTest, NothingIsSentOrQueuedWhileNotConfigured)
{
    // An empty alert server URL leaves alerts unconfigured.
    settings.server.clear();
    outage("https://shop.test");
    c().sendMobileOutageAlertsTo({device("Phone", "tok")}, "https://shop.test", "D", "T", 6, "");
    // Thirty seconds pass without any request or queued entry.
    runLoop.advance(30.0);
    EXPECT_EQ(http.count(), 0u);
    EXPECT_TRUE(c().emailAlertsSendQueue().empty());
    EXPECT_TRUE(settings.queue.empty());
    // Each refused alert is reported once, naming what was not sent.
    ASSERT_EQ(activity.count(AlertActivityKind::NotConfigured), 2u);
    EXPECT_TRUE(activity.lines[0].second.starts_with(
        "alerts are not configured: URL Monitor outage e-mail to ann@x.test not sent ("));
    EXPECT_TRUE(activity.lines[1].second.starts_with("alerts are not configured: push to Phone not sent ("));
    // The popover's problem text names the missing setting.
    EXPECT_NE(c().popoverState().configurationProblem.find("alertServerURL"), std::string::npos);

    // Pushes need the push service too; a key that could add header lines counts as none.
    settings.server = "http://alerts.test";
    // An empty key, a key containing CR LF that could add a header line, and a key with a blank
    // are all treated as missing.
    for (const std::string& key : {std::string(), std::string("abc\r\nX-Evil: 1"), std::string("a b")}) {
        settings.key = key;
        c().sendMobileOutageAlertsTo({device("Phone", "tok")}, "https://shop.test", "D", "T", 6, "");
        runLoop.advance(10.0);
        EXPECT_EQ(http.count(), 0u) << key;
        EXPECT_NE(c().pushConfigurationProblem().find("pushServiceServerKey"), std::string::npos);
    }
    // The two earlier refusals plus one per key give five.
    EXPECT_EQ(activity.count(AlertActivityKind::NotConfigured), 5u);
}

}  // namespace
}  // namespace vantorel
