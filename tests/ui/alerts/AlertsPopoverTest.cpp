/*
 * Tests the alerts pop-over that edits an owner's e-mail and mobile-device alert lists. A
 * RecordingOwner supplies the starting lists and records what the pop-over hands back. The fixture
 * builds a MobileNotificationsViewController over fake HTTP, dialogs, logging and an in-memory
 * store. make() chooses how much alert-service configuration exists, and open() shows the pop-over
 * for the owner and drains the virtual run loop. Edits stay in the pop-over until it closes or
 * opens for another owner, then go back in one hand-back per list. The device table is the stored
 * server list with the owner's selections laid over it.
 */
#include "ui/alerts/AlertsPopover.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alerts/AlertOwner.h"
#include "alerts/MobileNotificationsViewController.h"
#include "app/Settings.h"
#include "support/FakeHttpClient.h"
#include "support/Fakes.h"
#include "support/VirtualRunLoop.h"

namespace vantorel {
namespace {

// An empty name leaves out the name key, and an absent sendState leaves out that key, so tests can
// build unnamed devices and devices with no known selection.
pl::Value device(const std::string& name, const std::string& token, std::optional<bool> sendState = std::nullopt)
{
    pl::Dict record{{"token", pl::Value(token)}};
    if (!name.empty()) record["name"] = pl::Value(name);
    if (sendState) record["sendState"] = pl::Value(*sendState);
    return pl::Value(record);
}

// Keeps what the pop-over hands back, as a URL Monitor or the controller would.
class RecordingOwner final : public AlertOwner {
public:
    std::string alertOwnerTitle() const override { return "example.org monitor"; }
    std::vector<std::string> emailAlertTargets() const override { return emails; }
    pl::Array mobileAlertTargetsWithSelections() const override { return devices; }
    bool emailAlertSendState() const override { return emailOn; }
    bool mobileAlertSendState() const override { return mobileOn; }
    // handBacks counts only the two list setters the pop-over returns edits through; the
    // switch-state setters below do not count.
    void setMobileAlertTargets(pl::Array targets, bool sendState) override
    {
        devices = std::move(targets);
        mobileOn = sendState;
        ++handBacks;
    }
    void setEmailAlertTargets(std::vector<std::string> targets, bool sendState) override
    {
        emails = std::move(targets);
        emailOn = sendState;
        ++handBacks;
    }
    void setMobileAlertSwitchState(bool on) override { mobileOn = on; }
    void setEmailAlertSwitchState(bool on) override { emailOn = on; }

    std::vector<std::string> emails{"ann@example.org", "bob@example.org"};
    // Phone is explicitly deselected, while the unnamed second device carries no sendState at all.
    pl::Array devices{device("Phone", "token-1", false), device("", "token-2")};
    bool emailOn = true;
    bool mobileOn = false;
    int handBacks = 0;
};

class AlertsPopoverTest : public ::testing::Test {
protected:
    AlertsPopoverTest()
    {
        // The device list the server sent last time: the owner's selections are laid over it.
        settings.setArray(Setting::notificationTargetList, {device("Phone", "token-1"), device("", "token-2")});
    }

    enum class Configured { Nothing, AlertServerOnly, Everything };
    // Nothing writes no service settings, AlertServerOnly writes only the alert server URL, and
    // Everything adds the push service URL, a 152-character key and the account address. Settings
    // are never cleared, so later calls only add to earlier ones.
    void make(Configured configured = Configured::Everything)
    {
        if (configured != Configured::Nothing) settings.setString(Setting::alertServerURL, "http://127.0.0.1:9");
        if (configured == Configured::Everything) {
            settings.setString(Setting::pushServiceURL, "http://127.0.0.1:9");
            settings.setString(Setting::pushServiceServerKey, std::string(152, 'k'));
            settings.setString(Setting::alertAccountEmail, "account@example.org");
        }
        popover.reset();  // it speaks to the controller to its end
        // The controller is built after the settings are written, so it starts with them in place.
        controller = std::make_unique<MobileNotificationsViewController>(
            AlertServices{.runLoop = runLoop, .http = http, .dialogs = dialogs, .log = log, .settings = settings});
        popover = std::make_unique<AlertsPopover>(*controller);
    }

    // Tab 1 is the default; runPending drains work the opening queued, including the device-list
    // request.
    void open(int desiredTab = 1)
    {
        popover->openFor(owner, desiredTab, nullptr);
        runLoop.runPending();
    }

    // Reads the text of one column from top to bottom.
    static std::vector<QString> column(const QTableWidget& table, int column)
    {
        std::vector<QString> texts;
        for (int row = 0; row < table.rowCount(); ++row) texts.push_back(table.item(row, column)->text());
        return texts;
    }
    // Checked state of column 0 for each row, in row order.
    static std::vector<bool> checks(const QTableWidget& table)
    {
        std::vector<bool> on;
        for (int row = 0; row < table.rowCount(); ++row) on.push_back(table.item(row, 0)->checkState() == Qt::Checked);
        return on;
    }

    test::VirtualRunLoop runLoop;
    test::FakeHttpClient http;
    test::ScriptedDialogs dialogs;
    test::RecordingLogger log;
    test::MemoryPreferencesStore store;
    // Settings wraps store, so store is declared first.
    Settings settings{store};
    RecordingOwner owner;
    std::unique_ptr<MobileNotificationsViewController> controller;
    // Declared last so it is destroyed before the controller it talks to.
    std::unique_ptr<AlertsPopover> popover;
};

TEST_F(AlertsPopoverTest, ShowsTheOwnersListsSwitchesAndTheDeviceListLabels)
{
    make();
    open();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->segments()->currentIndex(), AlertsPopover::EmailSegment);
    EXPECT_EQ(column(*popover->emailTable(), 0), (std::vector<QString>{"ann@example.org", "bob@example.org"}));
    // The unnamed device shows "n/a"; the owner's deselection holds, the unknown selection is on.
    EXPECT_EQ(column(*popover->deviceTable(), 1), (std::vector<QString>{"Phone", "n/a"}));
    EXPECT_EQ(checks(*popover->deviceTable()), (std::vector<bool>{false, true}));
    EXPECT_TRUE(popover->emailSwitch()->isChecked());
    EXPECT_FALSE(popover->mobileSwitch()->isChecked());
    // With everything configured there is no configuration warning and both test buttons are
    // enabled.
    EXPECT_FALSE(popover->configurationProblemLabel()->isVisible());
    EXPECT_TRUE(popover->sendTestEmailButton()->isEnabled());
    EXPECT_TRUE(popover->sendTestMobileButton()->isEnabled());

    // The opening asked the server for its devices: the label animates until the answer.
    EXPECT_TRUE(popover->upperLabel()->text().startsWith("Asking server for targets"));
    EXPECT_EQ(popover->updateLine()->text(), "No targets retrieved");
    // Advancing virtual time while the request is unanswered keeps the label in its asking state.
    runLoop.advance(0.2);
    const QString animated = popover->upperLabel()->text();
    EXPECT_TRUE(animated.startsWith("Asking server for targets"));
    ASSERT_GE(http.count(), 1u);
    // A device the server dropped leaves the table; a new one comes in selected.
    http.complete(http.lastIndex(), 200, R"([{"name":"Phone","token":"token-1"},{"name":"Tablet","token":"token-3"}])");
    runLoop.runPending();
    EXPECT_EQ(popover->upperLabel()->text(), "Select devices to receive alerts.");
    EXPECT_TRUE(popover->updateLine()->text().startsWith("Target list refreshed: "));
    // Phone keeps the owner's deselection; Tablet is new and arrives checked.
    EXPECT_EQ(column(*popover->deviceTable(), 1), (std::vector<QString>{"Phone", "Tablet"}));
    EXPECT_EQ(checks(*popover->deviceTable()), (std::vector<bool>{false, true}));
}

TEST_F(AlertsPopoverTest, OpensOnTheSegmentTheClickAskedFor)
{
    make();
    // The order 0, 1, 0 shows the segment follows each request rather than sticking on the last
    // one.
    for (const int tab : {0, 1, 0}) {
        open(tab);
        EXPECT_EQ(popover->segments()->currentIndex(), tab);
        popover->close();
    }
}

TEST_F(AlertsPopoverTest, SaysWhatIsNotConfiguredAndOffersOnlyTheTestAlertsThatCanGo)
{
    struct Case {
        Configured configured;
        bool emailTest, mobileTest;
    };
    // Without anything configured neither test can go; with just the alert server the e-mail test
    // can go but not the mobile one.
    for (const auto& [configured, emailTest, mobileTest] :
         {Case{Configured::Nothing, false, false}, Case{Configured::AlertServerOnly, true, false}}) {
        // Labels any failure with the case's enum value.
        SCOPED_TRACE(static_cast<int>(configured));
        // The cases run from least to most configured, because make() never clears settings
        // written by an earlier case.
        make(configured);
        open();
        EXPECT_TRUE(popover->configurationProblemLabel()->isVisible());
        EXPECT_TRUE(popover->configurationProblemLabel()->text().startsWith("Alerts are not configured"));
        EXPECT_EQ(popover->sendTestEmailButton()->isEnabled(), emailTest);
        EXPECT_EQ(popover->sendTestMobileButton()->isEnabled(), mobileTest);
        // The lists are still the owner's to edit.
        EXPECT_EQ(popover->emailTable()->rowCount(), 2);
        popover->close();
    }
}

TEST_F(AlertsPopoverTest, ReturnInTheFieldAddsAnAddressAndIgnoresAnythingElse)
{
    make();
    open();
    struct Case {
        QString typed;
        bool added;
    };
    const Case cases[] = {
        {"carol@example.org", true},
        {"  dave@example.org ", true},  // added trimmed
        {"not-an-address", false},
        {"a@b", false},  // no "."
        {"x.y", false},  // no "@"
    };
    for (const auto& [typed, added] : cases) {
        const int before = popover->emailTable()->rowCount();
        popover->emailField()->setText(typed);
        QTest::keyClick(popover->emailField(), Qt::Key_Return);
        // A valid address adds one row; any refused text leaves the count as it was.
        EXPECT_EQ(popover->emailTable()->rowCount(), before + (added ? 1 : 0)) << typed.toStdString();
        // A refused text stays for fixing; an added one leaves the field.
        EXPECT_EQ(popover->emailField()->text(), added ? QString() : typed) << typed.toStdString();
    }
    // The last row is the trimmed form of the padded input.
    EXPECT_EQ(column(*popover->emailTable(), 0).back(), "dave@example.org");
    // The Add button does the same.
    popover->emailField()->setText("erin@example.org");
    popover->addButton()->click();
    EXPECT_EQ(column(*popover->emailTable(), 0).back(), "erin@example.org");
}

TEST_F(AlertsPopoverTest, DeleteAndBackspaceRemoveTheSelectedRowOfEitherTable)
{
    make();
    open();
    QTableWidget& emails = *popover->emailTable();
    emails.selectRow(0);
    QTest::keyClick(&emails, Qt::Key_Delete);
    EXPECT_EQ(column(emails, 0), (std::vector<QString>{"bob@example.org"}));
    QTableWidget& devices = *popover->deviceTable();
    devices.selectRow(1);
    // Backspace on the device table removes the selected unnamed device.
    QTest::keyClick(&devices, Qt::Key_Backspace);
    EXPECT_EQ(column(devices, 1), (std::vector<QString>{"Phone"}));
    // Nothing selected: nothing goes.
    emails.clearSelection();
    QTest::keyClick(&emails, Qt::Key_Delete);
    // With no selection, Delete removes nothing and the count stays 1.
    EXPECT_EQ(emails.rowCount(), 1);
}

TEST_F(AlertsPopoverTest, ClosingHandsTheEditsBackToTheOwner)
{
    make();
    open();
    popover->emailField()->setText("carol@example.org");
    QTest::keyClick(popover->emailField(), Qt::Key_Return);
    // Unchecks the second device, which opened checked, so both devices end up deselected.
    popover->deviceTable()->item(1, 0)->setCheckState(Qt::Unchecked);
    // Flips the mobile switch from off to on.
    popover->mobileSwitch()->click();
    EXPECT_EQ(owner.handBacks, 0) << "edits reach the owner only when the pop-over closes";

    popover->close();
    EXPECT_FALSE(popover->isVisible());
    // The original two addresses plus the added one, in order.
    EXPECT_EQ(owner.emails, (std::vector<std::string>{"ann@example.org", "bob@example.org", "carol@example.org"}));
    EXPECT_TRUE(owner.emailOn);
    EXPECT_TRUE(owner.mobileOn);
    ASSERT_EQ(owner.devices.size(), 2u);
    // Every returned record now carries an explicit sendState of false, including the one that had
    // none.
    for (const pl::Value& record : owner.devices) {
        const pl::Value* on = record.find("sendState");
        ASSERT_NE(on, nullptr);
        EXPECT_EQ(on->boolValue(), false);
    }
}

TEST_F(AlertsPopoverTest, OpeningOnAnotherOwnerHandsTheFirstOwnersEditsBack)
{
    make();
    open();
    popover->emailTable()->selectRow(0);
    QTest::keyClick(popover->emailTable(), Qt::Key_Delete);
    RecordingOwner other;
    other.emails = {"zoe@example.org"};
    popover->openFor(other, 1, nullptr);
    // Opening for another owner first hands the first owner's edits back to that owner.
    EXPECT_EQ(owner.emails, (std::vector<std::string>{"bob@example.org"}));
    EXPECT_EQ(column(*popover->emailTable(), 0), (std::vector<QString>{"zoe@example.org"}));
    popover->close();
    // Closing returns the second owner's unchanged list to it alone.
    EXPECT_EQ(other.emails, (std::vector<std::string>{"zoe@example.org"}));
}

TEST_F(AlertsPopoverTest, StaysOpenWhileAnErrorDialogIsUp)
{
    make();
    // With no recipients, sending a test e-mail fails at once with a dialog.
    owner.emails.clear();
    open();
    bool visibleDuringDialog = false;
    // The scripted dialog tries to close the pop-over while it is up and records whether it stayed
    // visible.
    dialogs.whileAsking = [&](const AlertRequest&) {
        popover->close();
        visibleDuringDialog = popover->isVisible();
    };
    // No recipients: the test e-mail's dialog comes up at once.
    popover->sendTestEmailButton()->click();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_TRUE(visibleDuringDialog);
    // Nothing is handed back, because the close attempted during the dialog was refused.
    EXPECT_EQ(owner.handBacks, 0);
    popover->close();
    EXPECT_FALSE(popover->isVisible());
    // A close after the dialog has gone does hand the lists back.
    EXPECT_GT(owner.handBacks, 0);
}

}  // namespace
}  // namespace vantorel
